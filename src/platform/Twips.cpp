/*
 * Converts between twips and pixels, with perPixel() as the one factor behind every conversion,
 * read afresh on each call.
 */
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {
// Zero or less means that the screen decides.
double g_forced = 0.0;
}

namespace Twips {
double perPixel()
{
    if (g_forced > 0.0)
        return g_forced;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, or with an unusable DPI, 96 applies, giving 15 twips a pixel.
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return 1440.0 / (dpi > 0.0 ? dpi : 96.0);
}

int toPixels(double twips)
{
    return static_cast<int>(std::lround(twips / perPixel()));
}

float fromPixels(int pixels)
{
    return static_cast<float>(pixels * perPixel());
}

QRect toPixelRect(double left, double top, double width, double height)
{
    // Each value is rounded on its own: at 15 twips a pixel, left 8 and width 8 both become 1.
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

void place(QWidget *widget, double left, double top, double width, double height)
{
    widget->setGeometry(toPixelRect(left, top, width, height));
}

void setPerPixelForTesting(double twipsPerPixel)
{
    g_forced = twipsPerPixel;
}
}
