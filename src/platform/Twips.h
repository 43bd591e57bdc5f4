#pragma once

#include <QRect>

class QWidget;

// Twips: 1440 to the inch. Positions and sizes are held as float twips,
// exactly as the arithmetic gives them, and rounded to whole pixels only
// where they are applied to a widget.
namespace Twips {
// Twips in one pixel: 1440 / the screen's logical DPI (15 at 96 DPI).
double perPixel();

int toPixels(double twips);
float fromPixels(int pixels);

// A control's designed rectangle, in pixels.
QRect toPixelRect(double left, double top, double width, double height);

// Places a widget at its designed rectangle in twips.
void place(QWidget *widget, double left, double top, double width, double height);

// Tests pin the conversion to a known DPI.
void setPerPixelForTesting(double twipsPerPixel);
}
