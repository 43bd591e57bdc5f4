#pragma once

class QWidget;

namespace WindowDecorations {
// Asks the window manager for a border and a title bar only, and for no
// function but moving: no close box, no minimise or maximise button, no
// resizing. Qt's own hint for a title bar without buttons names the
// functions alone (move and resize) and leaves the decorations to the
// window manager, which then draws every button (openbox does). The
// window's Qt flags should say the same (a title bar, no buttons), so that
// Qt does the same where this has no effect. To be called from the
// window's show event, before it is mapped; a window manager that reads
// the hint again later sees the same. Does nothing where the program runs
// on no X server.
void titleBarOnly(QWidget *window);
}
