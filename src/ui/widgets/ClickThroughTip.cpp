#include "ui/widgets/ClickThroughTip.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

namespace ClickThroughTip {
void showText(const QPoint &pos, const QString &text, QWidget *widget, const QRect &rect, int msecShowTime)
{
    QToolTip::showText(pos, text, widget, rect, msecShowTime);
    // The tip is shown (or an old one reused) by now; Qt makes a new tip
    // window each time one shows after another has gone.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->windowType() != Qt::ToolTip || !window->isVisible())
            continue;
        window->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (QWindow *handle = window->windowHandle())
            handle->setFlag(Qt::WindowTransparentForInput);
    }
}
}
