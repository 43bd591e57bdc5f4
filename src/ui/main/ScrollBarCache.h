#pragma once

#include <QImage>
#include <QList>
#include <QScrollBar>
#include <QStyleOptionSlider>

// A scroll bar that keeps its drawing and shows it again while the style
// would draw the bar the same: the same size, place in its window, device
// pixel ratio, style, palette, font, state and the same range, page and
// position, so the same rects of its parts and the same ends. Under a style
// that draws a bar from where its parts lie alone (Fusion), any range and
// position that put them at the same places, with the value at the same
// end, will do: over thousands of lines the slider stays at its shortest,
// at the top, whatever the count. A list that fills again after every key
// shows its bar again and again at the place it had; drawing a tall bar
// anew costs about half as much as drawing the list.
//
// The kept drawing is used only where it equals a fresh one: never while the
// mouse is over the bar or holds one of its parts, nor after a mouse event
// until the bar has been drawn afresh, never under a style sheet or for a
// bar that flashes on a change, and never where the bar lets what lies below
// it show through. A look is kept once it comes back among the last few
// drawn, or when drawn ahead (keepLookAhead()), and the last few kept are
// kept: a bar that changes on every paint (while scrolling) is drawn as
// before, once, and one that goes back and forth between a few looks as the
// user types and takes a letter back is shown from what it kept.
class ScrollBarCache : public QScrollBar
{
    Q_OBJECT

public:
    explicit ScrollBarCache(Qt::Orientation orientation, QWidget *parent = nullptr);

    // For tests: whether the last paint showed the kept drawing.
    bool lastPaintFromCache() const { return m_lastFromCache; }

    // Draws, into what the bar keeps, the bar as it would look at size and
    // at inWindow in its window, with the range minimum to maximum, the
    // steps given and the value at the minimum: readied ahead of a list
    // that fills and shows its bar. It takes a few calls with the same
    // look, each drawing a stretch of the bar's length, so that no call
    // keeps the program busy for long: More until the last, Kept once it
    // is kept, Not where it cannot be (where the kept drawing is never
    // used).
    enum class Ahead { Kept, More, Not };
    Ahead keepLookAhead(const QSize &size, const QPoint &inWindow, int minimum, int maximum, int singleStep,
                        int pageStep);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    QPaintDevice *redirected(QPoint *offset) const override;

private:
    struct Look
    {
        QStyleOptionSlider option;
        qreal ratio = 0;
        QPoint inWindow;  // the style's gradients follow it
        const QStyle *style = nullptr;
        // Under a style that draws a bar from where its parts lie (and
        // never from the numbers of its range): the parts, and whether the
        // value stands at either end of a range that is not empty.
        bool fromParts = false;
        QRect parts[4];
        bool ends[3] = {};
        bool operator==(const Look &other) const;
    };

    bool cacheUsable() const;
    Look lookNow() const;
    // The look of the bar drawn with option at inWindow in its window.
    Look lookOf(const QStyleOptionSlider &option, const QPoint &inWindow) const;
    void findParts(Look &look) const;
    // Kept as the one shown last, the one shown longest ago let go.
    void keep(const Look &look, const QImage &drawn);
    // An image of size in format at ratio, filled with fill, that draw()
    // paints the bar onto (the bar's own painting goes there meanwhile),
    // the bar's point at falling on the image's top left.
    template <class Draw>
    QImage drawnOver(const QColor &fill, const QSize &size, QImage::Format format, qreal ratio, const QPoint &at,
                     Draw &&draw);
    // The bar's own paint onto an image of the given format over a fill;
    // null where the drawing depends on what lies below it.
    QImage drawingOnto(QPaintEvent *event, QImage::Format format, qreal ratio);
    void forget();

    struct Kept
    {
        Look look;
        QImage image;
    };
    static constexpr qsizetype kLooks = 4;
    // How much of the bar's length, in pixels of the screen, a call that
    // draws ahead draws.
    static constexpr int kStretchPixels = 256;
    QList<Kept> m_kept;  // the one shown last first
    QList<Look> m_seen;  // looks drawn afresh lately, the last first
    // A look being drawn ahead, over black and then over white: the
    // stretches drawn so far of the two.
    struct DrawingAhead
    {
        Look look;
        QImage overBlack;
        QImage overWhite;
        int stretchesDrawn = 0;
    };
    DrawingAhead m_ahead;
    bool m_pressed = false;
    bool m_seeThrough = false;  // found so under the present style and palette
    QPaintDevice *m_target = nullptr;  // where the bar's own paint goes
    QPoint m_targetAt;  // the bar's point on its top left
    bool m_lastFromCache = false;
};
