#include "platform/WindowGeometry.h"

#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
QMargins g_lastKnown;

const QScreen *screenOf(const QWidget *window)
{
    const QScreen *s = window ? window->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}
}

namespace WindowGeometry {
QMargins frameMargins(const QWidget *window)
{
    if (window && window->isVisible()) {
        const QRect f = window->frameGeometry();
        const QRect g = window->geometry();
        const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
        if (!m.isNull())
            g_lastKnown = m;
        return m;
    }
    return g_lastKnown;
}

Outer outer(const QWidget *window)
{
    const QRect g = window->geometry();
    const QMargins m = frameMargins(window);
    return Outer{Twips::fromPixels(g.left() - m.left()), Twips::fromPixels(g.top() - m.top()),
                 Twips::fromPixels(g.width() + m.left() + m.right()),
                 Twips::fromPixels(g.height() + m.top() + m.bottom())};
}

void setOuterPosition(QWidget *window, float left, float top)
{
    const QMargins m = frameMargins(window);
    QRect g = window->geometry();
    g.moveTo(Twips::toPixels(left) + m.left(), Twips::toPixels(top) + m.top());
    window->setGeometry(g);
}

void setOuterSize(QWidget *window, float width, float height)
{
    const QMargins m = frameMargins(window);
    window->resize(Twips::toPixels(width) - m.left() - m.right(),
                   Twips::toPixels(height) - m.top() - m.bottom());
}

float screenWidth(const QWidget *window)
{
    const QScreen *s = screenOf(window);
    return Twips::fromPixels(s ? s->geometry().width() : 0);
}

float screenHeight(const QWidget *window)
{
    const QScreen *s = screenOf(window);
    return Twips::fromPixels(s ? s->geometry().height() : 0);
}
}
