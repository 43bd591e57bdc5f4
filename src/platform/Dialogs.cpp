#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

namespace {
// A window of the program that is shown above all others (the instruction
// viewer), or nullptr. A message must then be kept above it, or it would
// open hidden under it while it waits for an answer.
QWidget *windowOnTop()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint))
            return w;
    }
    return nullptr;
}
}

Dialogs::Answer QtDialogs::message(QWidget *parent, const QString &text, const QString &title, Icon icon,
                                   Buttons buttons)
{
    QMessageBox box(parent);
    if (QWidget *onTop = windowOnTop()) {
        // On top as well, and held over that window by the window manager
        // even when the user clicks it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.winId();
        if (box.windowHandle() && onTop->windowHandle())
            box.windowHandle()->setTransientParent(onTop->windowHandle());
    }
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int pressed = box.exec();
    if (buttons == Buttons::YesNo)
        return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
    return Answer::Ok;
}
