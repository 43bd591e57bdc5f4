#pragma once

#include <QtGlobal>

class QWidget;

struct CenteredPosition
{
    qint16 left = 0;
    qint16 top = 0;
};

// Where a window of the given outer size goes to sit in the middle of the
// screen (all in twips): halves round to the even neighbour, and the window
// never goes above or left of the screen's corner. A position beyond what
// 16 bits hold is held at 32767.
CenteredPosition centeredPosition(double screenWidth, double screenHeight, double windowWidth,
                                  double windowHeight);

// Centres a window on its screen by its outer size. A window that is not
// framed yet is centred again by its own frame once the window manager has
// framed it; its client size stays as it is.
void CenterForm(QWidget *window);
