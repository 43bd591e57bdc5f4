#include "platform/Terminator.h"

#include <QApplication>
#include <QWidget>

namespace {
bool g_ending = false;
}

bool programIsEnding()
{
    return g_ending;
}

bool QtTerminator::isEnding() const
{
    return g_ending;
}

void QtTerminator::endProgramAtOnce()
{
    g_ending = true;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        w->hide();
    // exit() rather than _exit(): Qt still hands the clipboard over to a
    // clipboard manager when the event loop ends, so copied data survives.
    QCoreApplication::exit(0);
}
