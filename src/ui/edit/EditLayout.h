#pragma once

#include "platform/WindowGeometry.h"

#include <QRect>
#include <QSize>

// The edit window's layout in twips and the rules that lay it out again
// for a new outer size. No widget in here: the form applies the values.
namespace EditLayout {

// The rules were made for the outer size on the platform the window was
// designed on, and take fixed amounts off it for that platform's frame.
// Every window manager here draws a frame of its own, so the rules are fed
// the client area plus the frame they were made for: a sizable border of
// 4 pixels each side and a 19-pixel caption, at 15 twips a pixel.
constexpr float FrameAllowanceWidth = WindowGeometry::AllowanceWidth;  // 120: 4 + 4 pixels
constexpr float FrameAllowanceHeight = WindowGeometry::AllowanceHeight;  // 405: 4 + 19 + 4 pixels

// The window is never lower than this as the rules see it; its width has
// no lower limit.
constexpr float MinimumHeight = 3270;
// The client area that this leaves.
constexpr float MinimumClientHeight = MinimumHeight - FrameAllowanceHeight;  // 2865

struct Rect
{
    float left = 0, top = 0, width = 0, height = 0;
};

// Every control's place and size. The options' places are relative to
// Frame1, the others to the window's client area.
struct Controls
{
    Rect Frame1, Option1, Option2, Option3;
    Rect List1;
    Rect Label1, Text1, Label2, Text2;
    Rect Command1, Command3, Command2;
};

// The places and sizes the window is designed with.
Controls designed();

// Lays the controls out for an outer size of width × height twips, each
// rule reading what the earlier ones left. A width or height that comes
// out negative is not applied: that control keeps its previous value and
// the later rules go on with it. Returns the height the window is to have:
// MinimumHeight when the given height is below it, else that height; the
// layout is made for the returned height.
float resize(Controls &c, float outerWidth, float outerHeight);

// Lays the controls out for a client area of clientWidth × clientHeight
// twips: the rules above for that area plus the frame allowance. The rules
// end the row of buttons 5 twips below the client area; pixelRect keeps it
// inside.
void layoutForClient(Controls &c, float clientWidth, float clientHeight);

// A control's rectangle in whole pixels inside a container (the window's
// client area, or the frame for the options) of containerPixels, at
// twipsPerPixel: each value rounded to the nearest pixel. Where the
// rectangle in twips ends less than one pixel beyond the container's right
// or bottom edge, its pixels end at that edge: a fraction of a pixel is no
// reason to cut a control off, nor to move the others. A control that lies
// further out stays as the rules put it.
QRect pixelRect(const Rect &r, QSize containerPixels, double twipsPerPixel);
}
