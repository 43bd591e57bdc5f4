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
// An outer place, width or height set before that is remembered and set
// again, exactly, as soon as the window is first exposed and its frame is
// known; until then the window counts as having no frame (another window's
// frame need not be this one's). What was not set keeps following the
// client area: a window placed before it is framed keeps its client size,
// one given only an outer width keeps its client height.
//
// A null window has no frame and no size; setting anything on it fails.
namespace WindowGeometry {
struct Outer
{
    float left = 0, top = 0, width = 0, height = 0;
};

// The frame of the platform the windows were designed on, in twips (15 a
// pixel): a sizable border of 4 pixels each side, a 19-pixel caption, and
// a 19-pixel menu row on a window with a menu bar. The layout rules take it
// off the outer size they are given.
constexpr float DesignedBorder = 60;
constexpr float DesignedCaption = 285;
constexpr float DesignedMenuRow = 285;
constexpr float AllowanceWidth = 2 * DesignedBorder;  // 120
constexpr float AllowanceHeight = 2 * DesignedBorder + DesignedCaption;  // 405
constexpr float AllowanceMenuHeight = AllowanceHeight + DesignedMenuRow;  // 690

// The width and height that the layout rules and the window settings work
// with: the client area (below the menu bar of a window that has one) plus
// the designed frame above. So one size means one client area under every
// window manager's frame, and what the real frame adds is not counted.
struct LayoutSize
{
    float width = 0, height = 0;
};

LayoutSize layoutSize(const QWidget *window);
// As it was when the window was last in the normal state.
LayoutSize normalLayoutSize(const QWidget *window);

// Each sets the client area for a layout width or height and keeps the
// rest of the window as it is; a value below the designed frame gives the
// window's minimum. They give false, and change nothing, where the window
// refuses the value: a negative one, one beyond what the window system
// holds, or a window that is minimised, maximised or full screen. The
// client area needs no frame, so they are exact at once, framed or not.
bool setLayoutWidth(QWidget *window, float width);
bool setLayoutHeight(QWidget *window, float height);

// The frame the window manager puts around a window, in pixels; none
// before it has framed the window.
QMargins frameMargins(const QWidget *window);

// The height of the menu bar's row of a window, as its layout gives it
// (the style's height for the window's width, which need not be the menu
// bar's preferred height); 0 for a window without a menu bar.
int menuRowHeight(const QWidget *window);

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

// Starts following the window's frame and its normal-state geometry, so
// that normalOuter and normalLayoutSize know it whatever happens later.
void follow(QWidget *window);

// Runs callback once the window manager has framed the window (its outer
// size is known from then on): at once where it is framed already.
void afterFramed(QWidget *window, std::function<void()> callback);

// Follows the density of every screen from now on. When a screen's scale
// or logical DPI changes while the program runs (the desktop's display
// settings publish a new Xft/DPI), every window on it keeps its outer place
// and its size in twips, as a fresh start at the new density places it,
// its minimum size follows, and it is drawn again at once.
void followDensity();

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
