#include "platform/WindowGeometry.h"

#include "platform/Twips.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QPixmapCache>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {
// X11 holds window coordinates and sizes in 16 bits.
constexpr int kCoordMin = -32768, kCoordMax = 32767, kSizeMax = 32767;

bool inNormalState(const QWidget *w)
{
    return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// The values of the outer rectangle that a setter asks for.
enum Wanted { WantLeft = 1, WantTop = 2, WantWidth = 4, WantHeight = 8 };

// Follows one top-level window: its frame, the outer values wanted before
// the frame was known, and its last normal-state geometry. All in pixels.
// Until the window manager has framed the window, its frame counts as
// none: the frame of another window says nothing about this one's.
class Tracker : public QObject
{
    Q_OBJECT

public:
    explicit Tracker(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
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

    QRect outerPixels() const { return m_window->geometry().marginsAdded(margins()); }

    // The frame as it was when last measured.
    QMargins lastMargins() const { return m_margins; }

    QRect normalOuterPixels() const { return normal().outer; }
    QRect normalInnerPixels() const { return normal().inner; }

    // Sets the outer rectangle; before the window is framed, the values
    // that `wanted` names are set again once the frame is known, and the
    // others follow the client area.
    bool setOuterPixels(const QRect &outer, int wanted)
    {
        if (!inNormalState(m_window))
            return false;
        if (outer.width() < 0 || outer.height() < 0 || outer.width() > kSizeMax || outer.height() > kSizeMax
            || outer.left() < kCoordMin || outer.left() > kCoordMax || outer.top() < kCoordMin
            || outer.top() > kCoordMax)
            return false;
        apply(outer);
        if (!m_framed) {
            // The sizes as the window's minimum left them.
            const QRect now = outerPixels();
            if (wanted & WantLeft)
                m_wantedLeft = outer.left();
            if (wanted & WantTop)
                m_wantedTop = outer.top();
            if (wanted & WantWidth)
                m_wantedWidth = now.width();
            if (wanted & WantHeight)
                m_wantedHeight = now.height();
        }
        return true;
    }

    // Sets the window's own width or height (the frame not counted): it is
    // exact whatever frame comes, and undoes an outer one wanted before.
    bool setInnerLength(int pixels, bool isWidth)
    {
        if (!inNormalState(m_window) || pixels < 0 || pixels > kSizeMax)
            return false;
        QSize size = m_window->size();
        if (isWidth) {
            size.setWidth(pixels);
            m_wantedWidth.reset();
        } else {
            size.setHeight(pixels);
            m_wantedHeight.reset();
        }
        // QWidget::resize raises the size to the minimum itself.
        m_window->resize(size);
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
                    rememberNormal();
                break;
            case QEvent::WindowStateChange:
                stateChanged();
                break;
            default:
                break;
            }
        } else if (watched == m_native && event->type() == QEvent::Expose && !m_framed && m_native->isExposed()) {
            frameKnown();
        }
        return false;
    }

private:
    struct Geometry
    {
        QRect outer, inner;
        bool operator==(const Geometry &) const = default;
    };

    Geometry current() const { return Geometry{outerPixels(), m_window->geometry()}; }

    Geometry normal() const
    {
        if (m_framed && inNormalState(m_window))
            return current();
        if (!m_normals.isEmpty())
            return m_normals.last();
        return current();
    }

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
    // measured, and the outer values wanted before are set again with the
    // real frame. What was not asked for stays the client area's.
    void frameKnown()
    {
        m_framed = true;
        const bool wanted = m_wantedLeft || m_wantedTop || m_wantedWidth || m_wantedHeight;
        if (wanted && inNormalState(m_window)) {
            QRect outer = outerPixels();
            outer.moveTo(m_wantedLeft.value_or(outer.left()), m_wantedTop.value_or(outer.top()));
            outer.setSize(QSize(m_wantedWidth.value_or(outer.width()), m_wantedHeight.value_or(outer.height())));
            apply(outer);
        }
        m_wantedLeft.reset();
        m_wantedTop.reset();
        m_wantedWidth.reset();
        m_wantedHeight.reset();
        if (inNormalState(m_window))
            rememberNormal();
        const auto callbacks = std::move(m_afterFramed);
        m_afterFramed.clear();
        for (const auto &callback : callbacks)
            callback();
    }

    void rememberNormal()
    {
        const Geometry g = current();
        if (!m_normals.isEmpty() && m_normals.last() == g)
            return;
        m_normals.append(g);
        if (m_normals.size() > 2)
            m_normals.removeFirst();
    }

    void stateChanged()
    {
        const Qt::WindowStates state = m_window->windowState();
        if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            // The window manager may report the new, maximised size before
            // it reports the state; that size is no normal geometry.
            if (m_normals.size() > 1 && m_normals.last() == current())
                m_normals.removeLast();
        } else if (m_framed && inNormalState(m_window) && m_window->isVisible()) {
            rememberNormal();
        }
    }

    QWidget *m_window;
    QPointer<QWindow> m_native;
    bool m_framed = false;
    std::optional<int> m_wantedLeft, m_wantedTop, m_wantedWidth, m_wantedHeight;
    std::vector<std::function<void()>> m_afterFramed;
    QList<Geometry> m_normals;  // the last two distinct normal geometries
    mutable QMargins m_margins;
};

Tracker *trackerOf(const QWidget *window)
{
    return window ? window->findChild<Tracker *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

Tracker *track(QWidget *window)
{
    Tracker *t = trackerOf(window);
    return t ? t : new Tracker(window);
}

QRect currentOuter(const QWidget *window)
{
    if (!window)
        return QRect();
    if (const Tracker *t = trackerOf(window))
        return t->outerPixels();
    const QMargins m = window->isVisible() && window->windowHandle() ? window->windowHandle()->frameMargins()
                                                                     : QMargins();
    return window->geometry().marginsAdded(m);
}

// The menu row at the top of a main window, which the client area lies
// below. Until the window's layout has given the menu bar its place, the
// height it asks for is the height it will get.
int menuRowPixels(const QWidget *window)
{
    const auto *main = qobject_cast<const QMainWindow *>(window);
    const QWidget *menu = main ? main->menuWidget() : nullptr;
    if (!menu || menu->isHidden())
        return 0;
    if (menu->testAttribute(Qt::WA_Resized))
        return menu->height();
    // What the window's layout will give it: a menu bar's height for a
    // width, which a style may make other than its preferred height.
    const int forWidth = menu->heightForWidth(std::max(window->width(), menu->minimumWidth()));
    return forWidth > 0 ? forWidth : menu->sizeHint().height();
}

float allowanceHeightOf(const QWidget *window)
{
    return menuRowPixels(window) > 0 ? WindowGeometry::AllowanceMenuHeight : WindowGeometry::AllowanceHeight;
}

WindowGeometry::LayoutSize layoutSizeOf(const QWidget *window, const QRect &inner)
{
    const int clientHeight = inner.height() - menuRowPixels(window);
    return WindowGeometry::LayoutSize{Twips::fromPixels(inner.width()) + WindowGeometry::AllowanceWidth,
                                      Twips::fromPixels(clientHeight) + allowanceHeightOf(window)};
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

// Puts every window of a screen whose density changed back at its design.
// Qt (6.4, xcb) takes a new Xft/DPI as a new device pixel ratio of the
// screen and tells of it with logicalDotsPerInchChanged, but leaves each
// window's native size in the old pixels, so that the window shows its
// contents scaled inside the old rectangle, and draws nothing until
// something else makes it. The widget itself still holds its geometry in
// the old units when the signal comes; that is what is kept, in twips.
class DensityWatch : public QObject
{
public:
    DensityWatch()
        : QObject(qApp)
        , m_perPixel(Twips::perPixel())
    {
        for (QScreen *s : QGuiApplication::screens())
            watch(s);
        connect(qApp, &QGuiApplication::screenAdded, this, &DensityWatch::watch);
    }

private:
    void watch(QScreen *screen)
    {
        m_ratio.insert(screen, screen->devicePixelRatio());
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this, screen] { changed(screen); });
        connect(screen, &QObject::destroyed, this, [this, screen] { m_ratio.remove(screen); });
    }

    void changed(QScreen *screen)
    {
        const qreal oldRatio = m_ratio.value(screen, screen->devicePixelRatio());
        const qreal newRatio = screen->devicePixelRatio();
        const double oldPerPixel = m_perPixel, newPerPixel = Twips::perPixel();
        m_ratio.insert(screen, newRatio);
        m_perPixel = newPerPixel;
        if (qFuzzyCompare(oldRatio, newRatio) && qFuzzyCompare(oldPerPixel, newPerPixel))
            return;
        // Styles keep drawn pieces (the arrows of a scroll bar, ...) under
        // keys that do not name the ratio: drawn at the old one, they would
        // be shown scaled.
        QPixmapCache::clear();
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            QWindow *native = w->windowHandle();
            if (!native || native->screen() != screen || w->windowType() == Qt::Popup
                || w->windowType() == Qt::ToolTip)
                continue;
            keepDesign(w, oldRatio / newRatio, oldPerPixel / newPerPixel);
        }
    }

    // `ratio` turns the new logical pixels of the window system into the
    // old ones; `scale` the window's old pixels into its new ones.
    static void keepDesign(QWidget *w, qreal ratio, double scale)
    {
        QWindow *native = w->windowHandle();
        if (inNormalState(w)) {
            const QRect client = w->geometry();
            // The frame is the window manager's, the same in its own pixels;
            // what it was in the old ones is known exactly where the window
            // is followed, and otherwise to about a pixel.
            const QMargins now = native->frameMargins();
            const Tracker *t = trackerOf(w);
            const QMargins before = t && t->framed()
                ? t->lastMargins()
                : QMargins(qRound(now.left() / ratio), qRound(now.top() / ratio), qRound(now.right() / ratio),
                           qRound(now.bottom() / ratio));
            const int menuRow = menuRowPixels(w);
            const QPoint outer(qRound((client.left() - before.left()) * scale),
                               qRound((client.top() - before.top()) * scale));
            const QRect target(
                outer + QPoint(now.left(), now.top()),
                QSize(qRound(client.width() * scale), qRound((client.height() - menuRow) * scale) + menuRow));
            if (w->geometry() != target)
                w->setGeometry(target);
            // Where the widget had its geometry already, the window system
            // has it in the old pixels still.
            if (native->geometry() != w->geometry())
                native->setGeometry(w->geometry());
        }
        // The minimum and maximum sizes reach the window manager in its own
        // pixels, converted when they are set: they are set again, after the
        // new size, which they would otherwise make the window manager
        // change on its own.
        const QSize minimum = native->minimumSize(), maximum = native->maximumSize();
        native->setMinimumSize(QSize(0, 0));
        native->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        native->setMinimumSize(minimum);
        native->setMaximumSize(maximum);

        // Controls with windows of their own are put in the new pixels too.
        const QList<QWidget *> children = w->findChildren<QWidget *>();
        for (QWidget *c : children) {
            QWindow *own = c->isWindow() ? nullptr : c->windowHandle();
            if (own && own->geometry() != c->geometry())
                own->setGeometry(c->geometry());
            c->update();
        }
        w->update();
    }

    QHash<QScreen *, qreal> m_ratio;
    double m_perPixel;
};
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
    int x = 0, y = 0;
    if (!window || !toPixels(left, x) || !toPixels(top, y))
        return;
    Tracker *t = track(window);
    QRect r = t->outerPixels();
    r.moveTo(x, y);
    t->setOuterPixels(r, WantLeft | WantTop);
}

void setOuterSize(QWidget *window, float width, float height)
{
    int w = 0, h = 0;
    if (!window || width < 0 || height < 0 || !toPixels(width, w) || !toPixels(height, h))
        return;
    Tracker *t = track(window);
    QRect r = t->outerPixels();
    r.setSize(QSize(w, h));
    t->setOuterPixels(r, WantWidth | WantHeight);
}

namespace {
// Sets one value of the outer rectangle and keeps the other three; a size
// may not be negative.
bool setOuterValue(QWidget *window, float twips, Wanted which)
{
    const bool isSize = which == WantWidth || which == WantHeight;
    int pixels = 0;
    if (!window || (isSize && !(twips >= 0)) || !toPixels(twips, pixels))
        return false;
    Tracker *t = track(window);
    QRect r = t->outerPixels();
    switch (which) {
    case WantLeft:
        r.moveLeft(pixels);
        break;
    case WantTop:
        r.moveTop(pixels);
        break;
    case WantWidth:
        r.setWidth(pixels);
        break;
    case WantHeight:
        r.setHeight(pixels);
        break;
    }
    return t->setOuterPixels(r, which);
}

// Sets the client area's width or height for a layout value: the value
// less the designed frame, not below nothing.
bool setLayoutValue(QWidget *window, float twips, bool isWidth)
{
    if (!window || !(twips >= 0))
        return false;
    const float allowance = isWidth ? WindowGeometry::AllowanceWidth : allowanceHeightOf(window);
    int client = 0;
    if (!toPixels(std::max(0.0f, twips - allowance), client))
        return false;
    const int pixels = isWidth ? client : client + menuRowPixels(window);
    return track(window)->setInnerLength(pixels, isWidth);
}
}

bool setOuterLeft(QWidget *window, float left)
{
    return setOuterValue(window, left, WantLeft);
}

bool setOuterTop(QWidget *window, float top)
{
    return setOuterValue(window, top, WantTop);
}

bool setOuterWidth(QWidget *window, float width)
{
    return setOuterValue(window, width, WantWidth);
}

bool setOuterHeight(QWidget *window, float height)
{
    return setOuterValue(window, height, WantHeight);
}

LayoutSize layoutSize(const QWidget *window)
{
    return window ? layoutSizeOf(window, window->geometry()) : LayoutSize();
}

LayoutSize normalLayoutSize(const QWidget *window)
{
    if (const Tracker *t = trackerOf(window))
        return layoutSizeOf(window, t->normalInnerPixels());
    return layoutSize(window);
}

bool setLayoutWidth(QWidget *window, float width)
{
    return setLayoutValue(window, width, true);
}

bool setLayoutHeight(QWidget *window, float height)
{
    return setLayoutValue(window, height, false);
}

int menuRowHeight(const QWidget *window)
{
    return menuRowPixels(window);
}

void follow(QWidget *window)
{
    if (window)
        track(window);
}

void afterFramed(QWidget *window, std::function<void()> callback)
{
    if (window)
        track(window)->afterFramed(std::move(callback));
}

void followDensity()
{
    // One for the application, gone with it.
    static QPointer<DensityWatch> watch;
    if (!watch && qApp)
        watch = new DensityWatch;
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
        all.append(QRectF(Twips::fromPixels(g.left()), Twips::fromPixels(g.top()), Twips::fromPixels(g.width()),
                          Twips::fromPixels(g.height())));
    }
    return all;
}

void bringBack(QWidget *window)
{
    if (!window)
        return;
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

#include "WindowGeometry.moc"
