#pragma once

// The main window's resize rules as arithmetic: from the window's outer
// width and height in twips to the values of the controls that follow its
// size. Halves are kept; pixels are reached only where the form applies them.
namespace MainFormResize {
// The smallest outer size of the main window.
constexpr float MinimumWidth = 3015;
constexpr float MinimumHeight = 2430;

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

Layout layout(float width, float height);
}
