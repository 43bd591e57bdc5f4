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
#include <vector>

namespace {
// X11 holds window coordinates and sizes in 16 bits.
constexpr int kCoordMin = -32768, kCoordMax = 32767, kSizeMax = 32767;

// The frame of the last window that was framed: the best guess for a
// window that is not framed yet.
QMargins g_lastKnown;

const char kTrackerName[] = "brevlo_window_geometry";

bool inNormalState(const QWidget *w)
{
    return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Follows one top-level window: its frame, the outer geometry wanted
// before the frame was known, its minimum outer size and its last
// normal-state geometry. All in pixels.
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
            return g_lastKnown;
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

    bool setOuterPixels(const QRect &outer)
    {
        if (!inNormalState(m_window))
            return false;
        if (outer.width() < 0 || outer.height() < 0 || outer.width() > kSizeMax
            || outer.height() > kSizeMax || outer.left() < kCoordMin || outer.left() > kCoordMax
            || outer.top() < kCoordMin || outer.top() > kCoordMax)
            return false;
        apply(outer);
        return true;
    }

    void whenFramed(std::function<void()> callback) { m_whenFramed.push_back(std::move(callback)); }

    void setMinimumOuter(const QSize &size)
    {
        m_minimumOuter = size;
        applyMinimum();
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
        const QMargins m = margins();
        // QWidget::setGeometry raises the size to the minimum itself.
        m_window->setGeometry(outer.marginsRemoved(m));
        if (!m_framed) {
            // Set again once the frame is known; the size as the minimum
            // left it.
            m_wanted = QRect(outer.topLeft(), m_window->size().grownBy(m));
        }
    }

    void applyMinimum()
    {
        if (!m_minimumOuter.isValid())
            return;
        const QMargins m = margins();
        m_window->setMinimumSize(qMax(1, m_minimumOuter.width() - m.left() - m.right()),
                                 qMax(1, m_minimumOuter.height() - m.top() - m.bottom()));
    }

    // The window manager has framed the window: from now on its frame is
    // measured, and what was set before is set again with the real frame.
    void frameKnown()
    {
        m_framed = true;
        const QMargins m = margins();
        if (!m.isNull())
            g_lastKnown = m;
        applyMinimum();
        if (m_wanted.isValid() && inNormalState(m_window)) {
            const QRect wanted = m_wanted;
            m_wanted = QRect();
            apply(wanted);
        }
        m_wanted = QRect();
        if (inNormalState(m_window))
            rememberNormal(outerPixels());
        // Framing changes the outer size without resizing the window itself,
        // so whatever is laid out from the outer size is laid out again.
        for (const auto &callback : m_whenFramed)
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
    QRect m_wanted;
    QSize m_minimumOuter;
    std::vector<std::function<void()>> m_whenFramed;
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
        : g_lastKnown;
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
    return g_lastKnown;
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
    track(window)->setOuterPixels(r);
}

void setOuterSize(QWidget *window, float width, float height)
{
    QRect r = track(window)->outerPixels();
    int w = 0, h = 0;
    if (!toPixels(width, w) || !toPixels(height, h))
        return;
    r.setSize(QSize(w, h));
    track(window)->setOuterPixels(r);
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
    return t->setOuterPixels(r);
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

void whenFramed(QWidget *window, std::function<void()> callback)
{
    track(window)->whenFramed(std::move(callback));
}

void setOuterMinimumSize(QWidget *window, float width, float height)
{
    int w = 0, h = 0;
    if (!toPixels(width, w) || !toPixels(height, h))
        return;
    track(window)->setMinimumOuter(QSize(w, h));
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
