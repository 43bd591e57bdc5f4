#include "platform/ReadableColour.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ReadableColour {
namespace {
double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

// `from` moved the part t (0 to 1) of the way to `to`, channel by channel,
// rounded to whole steps away from `from` so that a step that reaches the
// minimum is not rounded back below it.
QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto channel = [t](int a, int b) {
        const double v = a + (b - a) * t;
        return int(b >= a ? std::ceil(v - 1e-9) : std::floor(v + 1e-9));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &designed, const QColor &background, double minimum)
{
    const QColor wanted = designed.toRgb();
    if (contrastRatio(wanted, background) >= minimum)
        return wanted;
    // Mixing with white or black changes lightness, never hue.
    const QColor towards = luminance(background) < luminance(wanted) ? QColor(255, 255, 255) : QColor(0, 0, 0);
    if (contrastRatio(towards, background) < minimum)
        return towards;
    // The contrast grows steadily along the way, so the least change that
    // reaches the minimum is found by halving.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        if (contrastRatio(mix(wanted, towards, mid), background) >= minimum)
            high = mid;
        else
            low = mid;
    }
    return mix(wanted, towards, high);
}

namespace {
class Keeper : public QObject
{
public:
    Keeper(QWidget *widget, const QColor &designed, QPalette::ColorRole role, QPalette::ColorRole background)
        : QObject(widget)
        , m_widget(widget)
        , m_designed(designed)
        , m_role(role)
        , m_background(background)
    {
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QPalette now = m_widget->palette();
        // Only the text's colour is the widget's own; every other colour,
        // the background's included, still comes from the window and the
        // desktop, so that their changes reach it.
        QPalette own;
        bool changed = false;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor colour = readableOn(m_designed, now.color(group, m_background));
            own.setColor(group, m_role, colour);
            changed = changed || now.color(group, m_role) != colour;
        }
        // Setting the palette raises the next change event, which then
        // finds every colour in place.
        if (changed)
            m_widget->setPalette(own);
    }

    QWidget *m_widget;
    QColor m_designed;
    QPalette::ColorRole m_role;
    QPalette::ColorRole m_background;
};
}

void keepReadable(QWidget *widget, const QColor &designed, QPalette::ColorRole role,
                  QPalette::ColorRole background)
{
    new Keeper(widget, designed, role, background);
}
}
