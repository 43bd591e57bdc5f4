#pragma once

#include "platform/WindowGeometry.h"

// The main window's resize rules as arithmetic: from the window's width and
// height in twips to the values of the controls that follow its size.
// Halves are kept; pixels are reached only where the form applies them.
//
// The rules were made for the outer size on the platform the window was
// designed on, and take fixed amounts off it for that platform's frame.
// Every window manager here draws a frame of its own, so the rules are fed
// the client area (below the menu bar) plus the frame that they were made
// for: a sizable border of 4 pixels each side, a 19-pixel caption and a
// 19-pixel menu row, at 15 twips a pixel. The controls then keep their
// designed distances from the client area's edges under any frame.
namespace MainFormResize {
constexpr float FrameAllowanceWidth = WindowGeometry::AllowanceWidth;  // 120: 4 + 4 pixels
constexpr float FrameAllowanceHeight = WindowGeometry::AllowanceMenuHeight;  // 690: 4 + 19 + 19 + 4 pixels

// The smallest size of the main window as the rules see it...
constexpr float MinimumWidth = 3015;
constexpr float MinimumHeight = 2430;
// ...and the client area that this leaves.
constexpr float MinimumClientWidth = MinimumWidth - FrameAllowanceWidth;  // 2895
constexpr float MinimumClientHeight = MinimumHeight - FrameAllowanceHeight;  // 1740

// Design values the rules read; nothing changes them.
constexpr float List1Left = 120;
constexpr float List1Top = 1320;
constexpr float Text1Left = 960;
constexpr float Text1Top = 960;
constexpr float Text1Height = 285;
constexpr float lblNomatchesFoundWidth = 1695;
constexpr float lblNomatchesFoundHeight = 285;
constexpr float Frame1Left = 120;
constexpr float Frame1Top = 240;
constexpr float Frame1Height = 615;
constexpr float Option1Width = 855;
constexpr float Option2Width = 735;
constexpr float Option3Width = 735;
constexpr float OptionTop = 240;
constexpr float OptionHeight = 255;

struct Layout
{
    // The window's size once raised to the minimum (strictly below it only).
    float windowWidth = 0, windowHeight = 0;
    float List1Width = 0, List1Height = 0;
    float Text1Width = 0;
    float lblNomatchesFoundLeft = 0, lblNomatchesFoundTop = 0;
    float Frame1Width = 0;
    float Option3Left = 0, Option2Left = 0;
};

// The rules for a window of this size (frame allowance included).
Layout layout(float width, float height);

// The rules for a client area of this size below the menu bar.
Layout layoutForClient(float clientWidth, float clientHeight);
}
