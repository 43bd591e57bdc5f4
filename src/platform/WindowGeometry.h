#pragma once

#include <QList>
#include <QMargins>
#include <QRectF>

#include <functional>

class QWidget;

// A window's outer size and place in twips: the window manager's border
// and title bar, Qt's menu bar and the client area together.
//
// The window manager's frame is known only once it has framed the window.
// An outer place or size set before that is remembered and set again,
// exactly, as soon as the window is first exposed and its frame is known;
// until then the window counts as having no frame (another window's frame
// need not be this one's). What was not set keeps following the client
// area: a window placed before it is framed keeps its client size.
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

// Runs callback once the window manager has framed the window (its outer
// size is known from then on): at once where it is framed already.
void afterFramed(QWidget *window, std::function<void()> callback);

// The largest width or height the window system holds, in twips.
float maximumSize();

// Every screen's rectangle on the desktop, in twips.
QList<QRectF> screens();

// Brings a window back to the user: a minimised one is restored, a hidden
// one shown; then it is raised and activated.
void bringBack(QWidget *window);

// The screen's size in twips.
float screenWidth(const QWidget *window);
float screenHeight(const QWidget *window);
}
