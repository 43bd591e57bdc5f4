#pragma once

#include <QPlainTextEdit>

// The edit window's multi-line data box. Like a single-line box it reports
// a change only when its text really changes, also when the text is set
// from code. Enter is left to the window (its default button); Ctrl+Enter
// types a line break. Line breaks read back as LF.
class DataBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit DataBox(QWidget *parent = nullptr);

    QString text() const;
    // Signals changed() at once when the text differs from what the box
    // holds.
    void setText(const QString &text);

signals:
    void changed(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void noteContentsChanged();

    QString m_text;
};
