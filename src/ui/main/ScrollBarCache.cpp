#include "ui/main/ScrollBarCache.h"

#include "ui/main/KeptImage.h"

#include <QBackingStore>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// Everything of an option but the numbers of its range and value.
bool sameOptionButRange(const QStyleOptionSlider &a, const QStyleOptionSlider &b)
{
    return a.rect == b.rect && a.state == b.state && a.direction == b.direction && a.palette == b.palette
        && a.fontMetrics == b.fontMetrics && a.styleObject == b.styleObject && a.subControls == b.subControls
        && a.activeSubControls == b.activeSubControls && a.orientation == b.orientation
        && a.tickPosition == b.tickPosition && a.tickInterval == b.tickInterval && a.upsideDown == b.upsideDown
        && a.notchTarget == b.notchTarget && a.dialWrapping == b.dialWrapping
        && a.keyboardModifiers == b.keyboardModifiers;
}

bool sameOption(const QStyleOptionSlider &a, const QStyleOptionSlider &b)
{
    return sameOptionButRange(a, b) && a.minimum == b.minimum && a.maximum == b.maximum
        && a.sliderPosition == b.sliderPosition && a.sliderValue == b.sliderValue && a.singleStep == b.singleStep
        && a.pageStep == b.pageStep;
}

// Fusion, Qt's own style where the desktop brings none, draws a bar that
// does not fade in and out from its rect, the rects of its four parts, its
// state and palette alone: two bars alike in those look alike, whatever
// their ranges. Only the style itself, not one derived from it.
bool drawsFromParts(const QStyle *style)
{
    return qstrcmp(style->metaObject()->className(), "QFusionStyle") == 0;
}

constexpr QStyle::SubControl kParts[] = {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine,
                                         QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove};

// The image the painter draws into, when it draws into one (the window's
// backing store does on the raster engine).
const QImage *imageUnder(QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<const QImage *>(device) : nullptr;
}
}

bool ScrollBarCache::Look::operator==(const Look &other) const
{
    if (ratio != other.ratio || inWindow != other.inWindow || style != other.style)
        return false;
    if (!fromParts || !other.fromParts)
        return sameOption(option, other.option);
    return sameOptionButRange(option, other.option) && std::equal(std::begin(parts), std::end(parts), other.parts)
        && std::equal(std::begin(ends), std::end(ends), other.ends);
}

ScrollBarCache::ScrollBarCache(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

bool ScrollBarCache::cacheUsable() const
{
    if (m_pressed || m_seeThrough || testAttribute(Qt::WA_UnderMouse))
        return false;
    const QStyle *s = style();
    if (s->inherits("QStyleSheetStyle") || s->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this))
        return false;
    // At a fractional ratio the widget's pixels and an image's need not line up.
    const qreal ratio = devicePixelRatioF();
    return ratio >= 1 && ratio == std::floor(ratio);
}

ScrollBarCache::Look ScrollBarCache::lookNow() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return lookOf(option, mapTo(window(), QPoint(0, 0)));
}

ScrollBarCache::Look ScrollBarCache::lookOf(const QStyleOptionSlider &option, const QPoint &inWindow) const
{
    Look look;
    look.option = option;
    look.ratio = devicePixelRatioF();
    look.style = style();
    look.inWindow = inWindow;
    findParts(look);
    return look;
}

void ScrollBarCache::keep(const Look &look, const QImage &drawn)
{
    m_kept.prepend({look, drawn});
    if (m_kept.size() > kLooks)
        m_kept.removeLast();
}

template <class Draw>
QImage ScrollBarCache::drawnOver(const QColor &fill, const QSize &size, QImage::Format format, qreal ratio,
                                 const QPoint &at, Draw &&draw)
{
    QImage drawn = blankImage({ratio, size * ratio, format, fill});
    m_target = &drawn;
    m_targetAt = at;
    draw();
    m_target = nullptr;
    m_targetAt = QPoint();
    return drawn;
}

void ScrollBarCache::findParts(Look &look) const
{
    look.fromParts = drawsFromParts(look.style);
    if (!look.fromParts)
        return;
    for (size_t i = 0; i < std::size(kParts); ++i)
        look.parts[i] = look.style->subControlRect(QStyle::CC_ScrollBar, &look.option, kParts[i], this);
    const QStyleOptionSlider &o = look.option;
    look.ends[0] = o.sliderValue == o.minimum;
    look.ends[1] = o.sliderValue == o.maximum;
    look.ends[2] = o.minimum == o.maximum;
}

ScrollBarCache::Ahead ScrollBarCache::keepLookAhead(const QSize &size, const QPoint &inWindow, int minimum,
                                                    int maximum, int singleStep, int pageStep)
{
    if (!cacheUsable() || size.isEmpty() || minimum > maximum)
        return Ahead::Not;
    // Drawn in the format of the window's own drawing, which it is shown on.
    QBackingStore *store = window()->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return Ahead::Not;
    const QImage::Format format = static_cast<const QImage *>(device)->format();
    QStyleOptionSlider ahead;
    initStyleOption(&ahead);
    ahead.rect = QRect(QPoint(0, 0), size);
    ahead.minimum = minimum;
    ahead.maximum = maximum;
    ahead.sliderPosition = minimum;
    ahead.sliderValue = minimum;
    ahead.singleStep = singleStep;
    ahead.pageStep = pageStep;
    const Look look = lookOf(ahead, inWindow);
    for (const Kept &kept : std::as_const(m_kept)) {
        if (kept.look == look)
            return Ahead::Kept;
    }
    // As the bar's own paint draws it, with nothing under the mouse, once
    // over black and then over white: where the two differ, what lies
    // below shows through, and the drawing is not kept. Each call draws
    // one stretch of the bar's length: a tall bar's gradients take the
    // better part of a millisecond to fill, which a key that comes
    // meanwhile would wait for. A stretch is the whole bar drawn onto an
    // image of the stretch's size, moved so that the stretch falls on it:
    // the image's edges cut the drawing. A clip of ours would not hold,
    // since the style sets clips of its own; parts it drew past the
    // stretch would be drawn over again by the next one. The ratio is
    // whole, so the stretches meet at whole pixels.
    if (m_ahead.overBlack.isNull() || !(m_ahead.look == look) || m_ahead.overBlack.format() != format) {
        m_ahead = {look, blankImage({look.ratio, size * look.ratio, format, Qt::black}),
                   blankImage({look.ratio, size * look.ratio, format, Qt::white}), 0};
    }
    const bool vertical = look.option.orientation == Qt::Vertical;
    const int length = vertical ? size.height() : size.width();
    const int stretch = qMax(1, int(kStretchPixels / look.ratio));
    const int stretches = (length + stretch - 1) / stretch;
    const int drawing = m_ahead.stretchesDrawn++;
    const int from = (drawing % stretches) * stretch;
    const QSize part = vertical ? QSize(size.width(), qMin(stretch, length - from))
                                : QSize(qMin(stretch, length - from), size.height());
    const QPoint at = vertical ? QPoint(0, from) : QPoint(from, 0);
    const bool overBlack = drawing < stretches;
    QStyleOptionSlider option = look.option;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const QImage stretchDrawn = drawnOver(overBlack ? Qt::black : Qt::white, part, format, look.ratio, at, [&] {
        QPainter painter(this);
        look.style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
    });
    {
        QPainter painter(overBlack ? &m_ahead.overBlack : &m_ahead.overWhite);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(at, stretchDrawn);
    }
    if (m_ahead.stretchesDrawn < 2 * stretches)
        return Ahead::More;
    const bool opaque = m_ahead.overBlack == m_ahead.overWhite;
    const QImage drawn = m_ahead.overBlack;
    m_ahead = DrawingAhead();
    if (!opaque)
        return Ahead::Not;
    keep(look, drawn);
    return Ahead::Kept;
}

void ScrollBarCache::forget()
{
    m_kept.clear();
    m_seen.clear();
    m_ahead = DrawingAhead();
}

QPaintDevice *ScrollBarCache::redirected(QPoint *offset) const
{
    if (!m_target)
        return QScrollBar::redirected(offset);
    if (offset)
        *offset = m_targetAt;
    return m_target;
}

QImage ScrollBarCache::drawingOnto(QPaintEvent *event, QImage::Format format, qreal ratio)
{
    // The bar's own paint, with the painter it gets on the window and the
    // state of its parts that it keeps to itself, once over black and once
    // over white: where the two differ, what lies below shows through.
    const auto paint = [&] { QScrollBar::paintEvent(event); };
    const QImage overBlack = drawnOver(Qt::black, size(), format, ratio, QPoint(), paint);
    return overBlack == drawnOver(Qt::white, size(), format, ratio, QPoint(), paint) ? overBlack : QImage();
}

void ScrollBarCache::paintEvent(QPaintEvent *event)
{
    m_lastFromCache = false;
    if (!cacheUsable()) {
        forget();
        QScrollBar::paintEvent(event);
        return;
    }
    const Look look = lookNow();
    for (qsizetype i = 0; i < m_kept.size(); ++i) {
        if (!(m_kept[i].look == look))
            continue;
        QPainter painter(this);
        const QImage *under = imageUnder(painter);
        if (under && under->format() == m_kept[i].image.format()) {
            painter.drawImage(0, 0, m_kept[i].image);
            m_kept.move(i, 0);
            m_lastFromCache = true;
            return;
        }
        painter.end();
        m_kept.removeAt(i);
        break;
    }
    const qsizetype seen = m_seen.indexOf(look);
    if (seen < 0) {
        // A look seen for the first time lately is drawn as before.
        m_seen.prepend(look);
        if (m_seen.size() > kLooks)
            m_seen.removeLast();
        QScrollBar::paintEvent(event);
        return;
    }
    m_seen.removeAt(seen);
    QImage::Format format = QImage::Format_Invalid;
    {
        QPainter probe(this);
        if (const QImage *under = imageUnder(probe))
            format = under->format();
    }
    const QImage drawn = format == QImage::Format_Invalid ? QImage() : drawingOnto(event, format, look.ratio);
    if (drawn.isNull()) {
        m_seeThrough = format != QImage::Format_Invalid;
        QScrollBar::paintEvent(event);
        return;
    }
    keep(look, drawn);
    QPainter painter(this);
    painter.drawImage(0, 0, drawn);
    m_lastFromCache = true;
}

void ScrollBarCache::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    forget();
    QScrollBar::mousePressEvent(event);
}

void ScrollBarCache::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollBar::mouseReleaseEvent(event);
    m_pressed = event->buttons() != Qt::NoButton;
    forget();
}

bool ScrollBarCache::event(QEvent *event)
{
    const bool result = QScrollBar::event(event);
    switch (event->type()) {
    // The bar draws the parts under the mouse from state of its own.
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave:
    // A style or palette can be replaced by another at the same address.
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        forget();
        m_seeThrough = false;
        break;
    default:
        break;
    }
    return result;
}
