#include "ui/edit/DataBox.h"

#include <QKeyEvent>

namespace {
// The document's own text keeps every character as typed (a no-break space
// stays one); only its paragraph and line separators become LF.
QString plainTextOf(const QTextDocument *document)
{
    QString text = document->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}
}

DataBox::DataBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // QPlainTextEdit also signals a change for a mere change of format, and
    // for a text set to what it already was.
    connect(document(), &QTextDocument::contentsChanged, this, &DataBox::noteContentsChanged);
}

QString DataBox::text() const
{
    return m_text;
}

void DataBox::setText(const QString &text)
{
    if (text == m_text)
        return;
    setPlainText(text);
}

void DataBox::noteContentsChanged()
{
    QString now = plainTextOf(document());
    if (now == m_text)
        return;
    m_text = std::move(now);
    emit changed(m_text);
}

void DataBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ControlModifier) {
            textCursor().insertText(QStringLiteral("\n"));
            event->accept();
        } else {
            event->ignore();  // the window presses its default button
        }
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
