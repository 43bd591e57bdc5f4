#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Clipboard {
void clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
}
