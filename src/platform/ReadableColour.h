#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Text colours that the design fixes (the pure blue of the notice and the
// link) stay as designed wherever they can be read, and become lighter or
// darker, keeping their hue, on a palette where they cannot (a dark scheme).
namespace ReadableColour {
// The contrast the text must reach with its background: the usual minimum
// for text of ordinary size.
inline constexpr double MinimumContrast = 4.5;

// The contrast ratio of two colours, from 1 (the same) to 21 (black and
// white): (L1 + 0.05) / (L2 + 0.05) of their relative luminances, the
// lighter one's on top.
double contrastRatio(const QColor &a, const QColor &b);

// `designed` itself when it reaches `minimum` on `background`; otherwise
// the colour nearest to it, of the same hue, that does: mixed with white
// on a background darker than it, with black on a lighter one. Where even
// white (or black) stays below the minimum, that one, the best there is.
QColor readableOn(const QColor &designed, const QColor &background, double minimum = MinimumContrast);

// Keeps `role` of `widget`'s palette at readableOn(designed, the colour of
// `background`) in each colour group, now and whenever the palette
// changes (a platform theme sets its palette after the program started).
void keepReadable(QWidget *widget, const QColor &designed, QPalette::ColorRole role,
                  QPalette::ColorRole background);
}
