#pragma once

#include <QMargins>

class QWidget;

// A window's outer size and place in twips: the window manager's border
// and title bar, Qt's menu bar and the client area together.
namespace WindowGeometry {
struct Outer
{
    float left = 0, top = 0, width = 0, height = 0;
};

// The frame the window manager puts around a window. Known for certain
// only once a window has been framed; before that the last margins seen
// on any window are the best guess.
QMargins frameMargins(const QWidget *window);

Outer outer(const QWidget *window);
void setOuterPosition(QWidget *window, float left, float top);
void setOuterSize(QWidget *window, float width, float height);

// The screen's size in twips.
float screenWidth(const QWidget *window);
float screenHeight(const QWidget *window);
}
