#pragma once

#include <QMargins>

#include <functional>

class QWidget;

// A window's outer size and place in twips: the window manager's border
// and title bar, Qt's menu bar and the client area together.
//
// The window manager's frame is known only once it has framed the window.
// Outer geometry set before that is remembered and set again, exactly, as
// soon as the window is first exposed and its frame is known; until then the
// frame of any window framed before stands in for it. The same goes for the
// minimum outer size, which the window system takes as a client minimum.
namespace WindowGeometry {
struct Outer
{
    float left = 0, top = 0, width = 0, height = 0;
};

// The frame the window manager puts around a window, in pixels.
QMargins frameMargins(const QWidget *window);

// True once the window has been shown and framed.
bool isFramed(const QWidget *window);

Outer outer(const QWidget *window);

// The outer geometry the window had when it was last in the normal state
// (neither minimised, maximised nor full screen): what it comes back to.
Outer normalOuter(const QWidget *window);

void setOuterPosition(QWidget *window, float left, float top);
void setOuterSize(QWidget *window, float width, float height);

// Each sets one value and keeps the other three. They give false, and
// change nothing, where the window refuses the value: a negative size, a
// size or place beyond what the window system can hold, or a window that is
// minimised, maximised or full screen. A size below the window's minimum is
// raised to the minimum.
bool setOuterLeft(QWidget *window, float left);
bool setOuterTop(QWidget *window, float top);
bool setOuterWidth(QWidget *window, float width);
bool setOuterHeight(QWidget *window, float height);

// Runs callback each time the window manager has framed the window (its
// outer size is known from then on).
void whenFramed(QWidget *window, std::function<void()> callback);

// The smallest outer size the window can take, given to the window system.
void setOuterMinimumSize(QWidget *window, float width, float height);

// The screen's size in twips.
float screenWidth(const QWidget *window);
float screenHeight(const QWidget *window);
}
