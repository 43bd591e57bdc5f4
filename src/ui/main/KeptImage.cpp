/*
 * Decides whether a widget's part may be drawn by copying an image, and prepares that image and
 * its key. keptImagePlace comes first: it refuses each case where a copy could differ from drawing
 * in place, and its result feeds both blankImage and keptImageKey. An empty result means that the
 * caller has to draw directly.
 */
#include "ui/main/KeptImage.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

QColor colourUnder(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_TranslucentBackground) || w->testAttribute(Qt::WA_NoSystemBackground)
            || w->testAttribute(Qt::WA_StyledBackground))
            return QColor();
        if (w->isWindow() || w->autoFillBackground()) {
            const QBrush brush = w->palette().brush(w->backgroundRole());
            return brush.style() == Qt::SolidPattern && brush.isOpaque() ? brush.color() : QColor();
        }
        if (w != widget && w->metaObject() != &QWidget::staticMetaObject)
            return QColor();  // it may draw under the widget
    }
    return QColor();
}

std::optional<KeptImagePlace> keptImagePlace(const QPainter &painter, const QWidget *widget, const QRect &rect)
{
    if (rect.isEmpty())
        return std::nullopt;
    QBackingStore *store = widget->window()->backingStore();
    const QPaintEngine *engine = painter.paintEngine();
    // The device type is checked here because the cast to QImage below relies on it.
    if (!store || !engine || engine->paintDevice() != store->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return std::nullopt;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return std::nullopt;
    const auto *target = static_cast<const QImage *>(engine->paintDevice());
    KeptImagePlace place;
    place.ratio = target->devicePixelRatio();
    place.format = target->format();
    const QTransform toDevice = painter.deviceTransform();
    // Rotation, shear and mirroring are refused along with any scale other than the device's.
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != place.ratio || toDevice.m22() != place.ratio)
        return std::nullopt;
    // At ratio 1.5 a left edge at 2 lands on 3 and passes; one at 3 lands on 4.5 and is refused.
    const QPointF corner = toDevice.map(QPointF(rect.topLeft()));
    if (corner.x() != std::round(corner.x()) || corner.y() != std::round(corner.y()))
        return std::nullopt;
    // QSize rounds when multiplied: at ratio 1.5 a width of 5 becomes 8 instead of 7.5, so the
    // comparison below refuses it.
    place.pixels = rect.size() * place.ratio;
    if (QSizeF(rect.size()) * place.ratio != QSizeF(place.pixels))
        return std::nullopt;
    place.under = colourUnder(widget);
    if (!place.under.isValid())
        return std::nullopt;
    return place;
}

QImage blankImage(const KeptImagePlace &place)
{
    QImage image(place.pixels, place.format);
    image.setDevicePixelRatio(place.ratio);
    image.fill(place.under);
    return image;
}

KeptImageKey keptImageKey(const QStyleOption &option, const QFont &font, const QPainter &painter,
                          const KeptImagePlace &place)
{
    KeptImageKey key;
    // Only the size is taken, not the position, so the same look drawn elsewhere finds the same
    // image.
    key.size = option.rect.size();
    key.state = option.state;
    key.direction = option.direction;
    key.palette = option.palette.cacheKey();
    // The palette's cache key does not tell which colour group is current, so the group is kept
    // beside it.
    key.group = option.palette.currentColorGroup();
    key.font = font;
    key.hints = painter.renderHints();
    key.ratio = place.ratio;
    key.format = place.format;
    key.under = place.under.rgba();
    return key;
}
