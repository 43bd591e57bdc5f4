#pragma once

class QWidget;

namespace WindowDecorations {
// Asks the window manager for a border and a title bar only, and for no
// function but moving: no close box, no minimise or maximise button, no
// resizing. Qt's own hint for a title bar without buttons names the
// functions alone (move and resize) and leaves the decorations to the
// window manager's defaults, every button included. A window manager that
// follows the decorations draws no button; some keep their buttons
// whatever a program asks (openbox takes only moving and resizing from
// the hint), and their close then reaches the window's close event. The
// window's Qt flags should say the same (a title bar, no buttons). To be
// called from the window's show event, before it is mapped. Does nothing
// where the program runs on no X server.
void titleBarOnly(QWidget *window);
}
