#pragma once

// The edit window's layout in twips and the rules that lay it out again
// for a new outer size. No widget in here: the form applies the values.
namespace EditLayout {

// The window is never lower than this (outer height, twips); its width has
// no lower limit.
constexpr float MinimumHeight = 3270;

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
}
