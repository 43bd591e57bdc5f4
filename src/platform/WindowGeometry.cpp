#include "platform/WindowGeometry.h"

#include "platform/Twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {
// X11 holds window coordinates and sizes in 16 bits.
constexpr int kCoordMin = -32768, kCoordMax = 32767, kSizeMax = 32767;

const char kTrackerName[] = "brevlo_window_geometry";

bool inNormalState(const QWidget *w)
{
    return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Follows one top-level window: its frame, the outer place and size wanted
// before the frame was known, and its last normal-state geometry. All in
// pixels. Until the window manager has framed the window, its frame counts
// as none: the frame of another window says nothing about this one's.
class Tracker : public QObject
{
public:
    explicit Tracker(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QLatin1String(kTrackerName));
        window->installEventFilter(this);
        watchNativeWindow();
    }

    bool framed() const { return m_framed; }

    QMargins margins() const
    {
        if (!m_framed)
            return QMargins();
        // A hidden window has no frame; it gets the same one back when it
        // is shown again.
        if (m_window->isVisible() && m_window->windowHandle())
            m_margins = m_window->windowHandle()->frameMargins();
        return m_margins;
    }

    QRect outerPixels() const
    {
        const QRect g = m_window->geometry();
        const QMargins m = margins();
        return g.marginsAdded(m);
    }

    QRect normalOuterPixels() const
    {
        if (m_framed && inNormalState(m_window))
            return outerPixels();
        if (!m_normals.isEmpty())
            return m_normals.last();
        return outerPixels();
    }

    // Sets the outer rectangle; before the window is framed, its place or
    // its size (as wantPlace and wantSize say) is set again once the frame
    // is known, and what is not wanted follows the client area.
    bool setOuterPixels(const QRect &outer, bool wantPlace, bool wantSize)
    {
        if (!inNormalState(m_window))
            return false;
        if (outer.width() < 0 || outer.height() < 0 || outer.width() > kSizeMax
            || outer.height() > kSizeMax || outer.left() < kCoordMin || outer.left() > kCoordMax
            || outer.top() < kCoordMin || outer.top() > kCoordMax)
            return false;
        apply(outer);
        if (!m_framed) {
            if (wantPlace)
                m_wantedPlace = outer.topLeft();
            // The size as the window's minimum left it.
            if (wantSize)
                m_wantedSize = m_window->size().grownBy(margins());
        }
        return true;
    }

    void afterFramed(std::function<void()> callback)
    {
        if (m_framed)
            callback();
        else
            m_afterFramed.push_back(std::move(callback));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::WinIdChange:
                watchNativeWindow();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (m_framed && m_window->isVisible() && inNormalState(m_window))
                    rememberNormal(outerPixels());
                break;
            case QEvent::WindowStateChange:
                stateChanged();
                break;
            default:
                break;
            }
        } else if (watched == m_native && event->type() == QEvent::Expose && !m_framed
                   && m_native->isExposed()) {
            frameKnown();
        }
        return false;
    }

private:
    void watchNativeWindow()
    {
        QWindow *native = m_window->windowHandle();
        if (native == m_native)
            return;
        if (m_native)
            m_native->removeEventFilter(this);
        m_native = native;
        if (m_native)
            m_native->installEventFilter(this);
    }

    void apply(const QRect &outer)
    {
        // QWidget::setGeometry raises the size to the minimum itself.
        m_window->setGeometry(outer.marginsRemoved(margins()));
    }

    // The window manager has framed the window: from now on its frame is
    // measured, and the place and size wanted before are set again with the
    // real frame. A size that was not asked for stays the client area's.
    void frameKnown()
    {
        m_framed = true;
        if ((m_wantedPlace || m_wantedSize) && inNormalState(m_window)) {
            QRect outer = outerPixels();
            if (m_wantedPlace)
                outer.moveTopLeft(*m_wantedPlace);
            if (m_wantedSize)
                outer.setSize(*m_wantedSize);
            apply(outer);
        }
        m_wantedPlace.reset();
        m_wantedSize.reset();
        if (inNormalState(m_window))
            rememberNormal(outerPixels());
        const auto callbacks = std::move(m_afterFramed);
        m_afterFramed.clear();
        for (const auto &callback : callbacks)
            callback();
    }

    void rememberNormal(const QRect &outer)
    {
        if (!m_normals.isEmpty() && m_normals.last() == outer)
            return;
        m_normals.append(outer);
        if (m_normals.size() > 2)
            m_normals.removeFirst();
    }

    void stateChanged()
    {
        const Qt::WindowStates state = m_window->windowState();
        if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            // The window manager may report the new, maximised size before
            // it reports the state; that size is no normal geometry.
            if (m_normals.size() > 1 && m_normals.last() == outerPixels())
                m_normals.removeLast();
        } else if (m_framed && inNormalState(m_window) && m_window->isVisible()) {
            rememberNormal(outerPixels());
        }
    }

    QWidget *m_window;
    QPointer<QWindow> m_native;
    bool m_framed = false;
    std::optional<QPoint> m_wantedPlace;
    std::optional<QSize> m_wantedSize;
    std::vector<std::function<void()>> m_afterFramed;
    QList<QRect> m_normals;  // the last two distinct normal geometries
    mutable QMargins m_margins;
};

Tracker *trackerOf(const QWidget *window)
{
    // Found by name: it is the window's only child of that name.
    return static_cast<Tracker *>(
        window->findChild<QObject *>(QLatin1String(kTrackerName), Qt::FindDirectChildrenOnly));
}

Tracker *track(QWidget *window)
{
    Tracker *t = trackerOf(window);
    return t ? t : new Tracker(window);
}

QRect currentOuter(const QWidget *window)
{
    if (const Tracker *t = trackerOf(window))
        return t->outerPixels();
    const QMargins m = window->isVisible() && window->windowHandle()
        ? window->windowHandle()->frameMargins()
        : QMargins();
    return window->geometry().marginsAdded(m);
}

WindowGeometry::Outer toTwips(const QRect &r)
{
    return WindowGeometry::Outer{Twips::fromPixels(r.left()), Twips::fromPixels(r.top()),
                                 Twips::fromPixels(r.width()), Twips::fromPixels(r.height())};
}

// Pixels of a twips value, or false where no pixel value can hold it.
bool toPixels(float twips, int &pixels)
{
    const double p = std::round(double(twips) / Twips::perPixel());
    if (!std::isfinite(p) || p < kCoordMin || p > kCoordMax)
        return false;
    pixels = static_cast<int>(p);
    return true;
}

const QScreen *screenOf(const QWidget *window)
{
    const QScreen *s = window ? window->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}
}

namespace WindowGeometry {
QMargins frameMargins(const QWidget *window)
{
    if (const Tracker *t = trackerOf(window))
        return t->margins();
    if (window && window->isVisible() && window->windowHandle())
        return window->windowHandle()->frameMargins();
    return QMargins();
}

bool isFramed(const QWidget *window)
{
    const Tracker *t = trackerOf(window);
    return t && t->framed();
}

Outer outer(const QWidget *window)
{
    return toTwips(currentOuter(window));
}

Outer normalOuter(const QWidget *window)
{
    if (const Tracker *t = trackerOf(window))
        return toTwips(t->normalOuterPixels());
    return outer(window);
}

void setOuterPosition(QWidget *window, float left, float top)
{
    QRect r = track(window)->outerPixels();
    int x = 0, y = 0;
    if (!toPixels(left, x) || !toPixels(top, y))
        return;
    r.moveTo(x, y);
    track(window)->setOuterPixels(r, true, false);
}

void setOuterSize(QWidget *window, float width, float height)
{
    QRect r = track(window)->outerPixels();
    int w = 0, h = 0;
    if (!toPixels(width, w) || !toPixels(height, h))
        return;
    r.setSize(QSize(w, h));
    track(window)->setOuterPixels(r, false, true);
}

namespace {
// Sets one value of the outer rectangle and keeps the other three; a size
// may not be negative.
bool setOuterValue(QWidget *window, float twips, bool isSize, void (QRect::*set)(int))
{
    Tracker *t = track(window);
    QRect r = t->outerPixels();
    int pixels = 0;
    if ((isSize && twips < 0) || !toPixels(twips, pixels))
        return false;
    (r.*set)(pixels);
    return t->setOuterPixels(r, !isSize, isSize);
}
}

bool setOuterLeft(QWidget *window, float left)
{
    return setOuterValue(window, left, false, &QRect::moveLeft);
}

bool setOuterTop(QWidget *window, float top)
{
    return setOuterValue(window, top, false, &QRect::moveTop);
}

bool setOuterWidth(QWidget *window, float width)
{
    return setOuterValue(window, width, true, &QRect::setWidth);
}

bool setOuterHeight(QWidget *window, float height)
{
    return setOuterValue(window, height, true, &QRect::setHeight);
}

void afterFramed(QWidget *window, std::function<void()> callback)
{
    track(window)->afterFramed(std::move(callback));
}

float maximumSize()
{
    return Twips::fromPixels(kSizeMax);
}

QList<QRectF> screens()
{
    QList<QRectF> all;
    for (const QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        all.append(QRectF(Twips::fromPixels(g.left()), Twips::fromPixels(g.top()),
                          Twips::fromPixels(g.width()), Twips::fromPixels(g.height())));
    }
    return all;
}

void bringBack(QWidget *window)
{
    // A minimised window is mapped again; a hidden one shown.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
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
