#include "app/CenterForm.h"

#include "platform/WindowGeometry.h"

#include <cmath>
#include <limits>

namespace {
qint16 toInt16(double value)
{
    // nearbyint follows the default rounding mode: halves go to the even
    // neighbour.
    const double rounded = std::nearbyint(value);
    if (rounded > std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    if (rounded < std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    return static_cast<qint16>(rounded);
}
}

CenteredPosition centeredPosition(double screenWidth, double screenHeight, double windowWidth,
                                  double windowHeight)
{
    CenteredPosition p;
    p.left = toInt16((screenWidth - windowWidth) / 2.0);
    p.top = toInt16((screenHeight - windowHeight) / 2.0);
    if (p.left < 0)
        p.left = 0;
    if (p.top < 0)
        p.top = 0;
    return p;
}

void CenterForm(QWidget *window)
{
    const auto centre = [window] {
        const WindowGeometry::Outer outer = WindowGeometry::outer(window);
        const CenteredPosition p = centeredPosition(
            WindowGeometry::screenWidth(window), WindowGeometry::screenHeight(window), outer.width, outer.height);
        WindowGeometry::setOuterPosition(window, p.left, p.top);
    };
    centre();
    // Before the window manager has framed the window its outer size is
    // only its client area; it is centred again by its own frame once that
    // is known.
    if (!WindowGeometry::isFramed(window))
        WindowGeometry::afterFramed(window, centre);
}
