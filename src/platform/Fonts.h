#pragma once

// The windows were designed in "MS Sans Serif" 8.25 points, the Windows
// dialog font, and their controls are placed to fit it. Linux has no such
// font, and the usual stand-in (DejaVu Sans) is so much wider that captions
// are cut off. This asks for a font of the same metrics instead and makes
// it the program's default font.
namespace Fonts {
void useDesignedFonts();
}
