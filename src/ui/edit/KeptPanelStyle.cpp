#include "ui/edit/KeptPanelStyle.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <cmath>

namespace {
quint64 g_panelsFromPictures = 0;

bool whole(qreal value)
{
    return value == std::round(value);
}

// Whether what is drawn with painter at a whole number of pixels from where
// a picture's pixels would go comes out the same from the picture: a raster
// painter, moved by whole pixels only, drawing opaque over what is there.
bool picturesDrawAlike(const QPainter *painter)
{
    const QTransform &t = painter->transform();
    const qreal ratio = painter->device()->devicePixelRatio();
    return painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster
        && t.type() <= QTransform::TxTranslate && whole(ratio) && whole(t.dx() * ratio) && whole(t.dy() * ratio)
        && painter->opacity() == 1.0 && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

}

KeptPanelStyle::KeptPanelStyle(QStyle *base)
    : QProxyStyle(base)
{
}

KeptPanelStyle *KeptPanelStyle::forApplication(QObject *parent)
{
    // Fusion's panel is drawn from its options alone; another style may
    // animate it, or draw it from the widget.
    const QStyle *style = QApplication::style();
    if (!style || qstrcmp(style->metaObject()->className(), "QFusionStyle") != 0 || !qApp->styleSheet().isEmpty())
        return nullptr;
    QStyle *fusion = QStyleFactory::create(style->name());
    if (!fusion || qstrcmp(fusion->metaObject()->className(), "QFusionStyle") != 0) {
        delete fusion;
        return nullptr;
    }
    auto *kept = new KeptPanelStyle(fusion);
    kept->setParent(parent);
    return kept;
}

namespace {
// The colour a widget is drawn over where its parent fills its background
// with one opaque colour (as a window does with its palette's), so that
// the panel drawn over that colour in a picture has the very pixels it
// has drawn in place; invalid where the parent's background is another.
QColor colourUnder(const QWidget *widget)
{
    const QWidget *parent = widget ? widget->parentWidget() : nullptr;
    if (!parent || !(parent->isWindow() || parent->autoFillBackground())
        || parent->testAttribute(Qt::WA_TranslucentBackground) || parent->testAttribute(Qt::WA_NoSystemBackground)
        || parent->testAttribute(Qt::WA_StyledBackground))
        return QColor();
    const QBrush brush =
        parent->palette().brush(parent->isWindow() ? QPalette::Window : parent->backgroundRole());
    if (brush.style() != Qt::SolidPattern || !brush.isOpaque())
        return QColor();
    return brush.color();
}
}

void KeptPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    const QSize size = option ? option->rect.size() : QSize();
    const QColor under = element == PE_PanelLineEdit ? colourUnder(widget) : QColor();
    if (!under.isValid() || !frame || size.isEmpty() || size.width() > 4096 || size.height() > 1024
        || option->rect.topLeft() != QPoint(0, 0) || !picturesDrawAlike(painter)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    const QString key = QStringLiteral("brevlo-line-edit-panel-%1-%2x%3-%4-%5-%6-%7-%8-%9-%10")
                            .arg(int(option->state))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(option->palette.cacheKey())
                            .arg(int(option->palette.currentColorGroup()))
                            .arg(int(option->direction))
                            .arg(ratio)
                            .arg(frame->lineWidth)
                            .arg(QStringLiteral("%1-%2-%3")
                                     .arg(frame->midLineWidth)
                                     .arg(int(frame->features))
                                     .arg(int(frame->frameShape)))
                            .arg(under.rgba());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        // Over what lies under it, in the order the widget draws: opaque,
        // it is then the same wherever it is drawn.
        picture.fill(under);
        QStyleOptionFrame at = *frame;
        at.rect.moveTopLeft(QPoint(0, 0));
        QPainter p(&picture);
        QProxyStyle::drawPrimitive(element, &at, &p, widget);
        p.end();
        QPixmapCache::insert(key, picture);
    }
    painter->drawPixmap(option->rect.topLeft(), picture);
    ++g_panelsFromPictures;
}

quint64 KeptPanelStyle::panelsFromPictures()
{
    return g_panelsFromPictures;
}
