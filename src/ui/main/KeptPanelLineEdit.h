#pragma once

#include <QLineEdit>

class QStyle;

// A line edit that draws its panel (the background and frame the style
// gives it) from an image kept from an earlier time its look was the same;
// the last few looks are kept (with and without the focus, for one). The
// style strokes the panel's rounded, antialiased frame anew on every change
// of the text, over the whole width of the box, which costs more than
// drawing the text itself: the search box repaints on every key, the edit
// window's handle box whenever an Add takes its focus and gives it back.
//
// The box keeps the look and the behaviour of a line edit in every way:
// the panel is drawn by a style of the application's own kind, made for
// the box, and drawn as the style draws it wherever the image could show
// otherwise (a style sheet, a brush that is not one colour, a painter that
// scales, a style that cannot be made again by its name).
class KeptPanelLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit KeptPanelLineEdit(QWidget *parent = nullptr);
    ~KeptPanelLineEdit() override;

    // For tests: how often the style has drawn the panel for this box;
    // -1 when the box draws it as a plain line edit does.
    int panelsDrawn() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives the box a style of the application's kind that keeps the
    // panel, or the application's own style when none can be made.
    void followApplicationStyle();

    QStyle *m_own = nullptr;
    QString m_styleName;
    bool m_settingStyle = false;
};
