#include "ui/main/KeptPanelLineEdit.h"

#include "ui/main/ColourUnder.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A style of the application's kind for one box, which draws the box's
// panel once for each look it has and copies it from then on.
class PanelKeepingStyle : public QProxyStyle
{
public:
    // Takes base, a style of its own, and the box it keeps the panel of.
    PanelKeepingStyle(QStyle *base, const QWidget *box)
        : QProxyStyle(base)
        , m_box(box)
    {
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelLineEdit && widget && widget == m_box) {
            if (drawKept(option, painter, widget))
                return;
            ++m_drawn;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int drawn() const { return m_drawn; }

private:
    // All that the panel's pixels follow from, besides the style itself.
    struct Look
    {
        QSize size;
        QStyle::State state;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        QPalette::ColorGroup group = QPalette::Normal;
        int lineWidth = 0;
        int midLineWidth = 0;
        QStyleOptionFrame::FrameFeatures features;
        QFrame::Shape frameShape = QFrame::NoFrame;
        QFont font;
        qreal ratio = 1;
        QPainter::RenderHints hints;
        QRgb under = 0;
        bool operator==(const Look &) const = default;
    };

    // Draws the panel from the kept image, made now if the look is new;
    // false where a copy could differ from what the style draws.
    bool drawKept(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (!frame || option->rect.isEmpty())
            return false;
        // A style sheet puts a style of its own in front of this one.
        if (widget->style() != this)
            return false;
        // Drawn where it lies, a brush of more than one colour would show
        // another part of itself than in the image.
        if (option->palette.base().style() != Qt::SolidPattern)
            return false;
        if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
            return false;
        // The image goes onto the device pixel for pixel: the painter
        // moves by whole device pixels and scales by the device's ratio
        // alone.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QTransform toDevice = painter->deviceTransform();
        if (toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio || toDevice.m22() != ratio)
            return false;
        const QPointF corner = toDevice.map(QPointF(option->rect.topLeft()));
        if (corner.x() != std::round(corner.x()) || corner.y() != std::round(corner.y()))
            return false;
        const QSize pixels = option->rect.size() * ratio;
        if (QSizeF(option->rect.size()) * ratio != QSizeF(pixels))
            return false;
        // Only the window's own drawing has the colour found under the box;
        // a grab or a print may draw it over anything.
        QBackingStore *store = widget->window()->backingStore();
        const QPaintEngine *engine = painter->paintEngine();
        if (!store || !engine || engine->paintDevice() != store->paintDevice())
            return false;
        const QColor under = colourUnder(widget);
        if (!under.isValid())
            return false;

        Look look;
        look.size = option->rect.size();
        look.state = option->state;
        look.direction = option->direction;
        look.palette = option->palette.cacheKey();
        look.group = option->palette.currentColorGroup();
        look.lineWidth = frame->lineWidth;
        look.midLineWidth = frame->midLineWidth;
        look.features = frame->features;
        look.frameShape = frame->frameShape;
        look.font = widget->font();
        look.ratio = ratio;
        look.hints = painter->renderHints();
        look.under = under.rgba();
        const auto found =
            std::find_if(m_kept.begin(), m_kept.end(), [&look](const Kept &k) { return k.look == look; });
        if (found != m_kept.end()) {
            // The look used last comes first, so that the one dropped for
            // a new look is the one unused longest.
            std::rotate(m_kept.begin(), found, found + 1);
        } else {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(under);
            QStyleOptionFrame at = *frame;
            at.rect.moveTopLeft(QPoint(0, 0));
            QPainter onImage(&image);
            onImage.setRenderHints(look.hints);
            baseStyle()->drawPrimitive(PE_PanelLineEdit, &at, &onImage, widget);
            onImage.end();
            ++m_drawn;
            if (m_kept.size() >= kLooksKept)
                m_kept.pop_back();
            m_kept.insert(m_kept.begin(), Kept{look, image});
        }
        painter->drawImage(option->rect.topLeft(), m_kept.front().image);
        return true;
    }

    struct Kept
    {
        Look look;
        QImage image;
    };

    // A box goes back and forth between a few looks: with and without the
    // focus (an Add in the edit window takes the handle box's focus and
    // gives it back in one click), under the pointer or not. Each is kept,
    // so that none is drawn anew on its way back.
    static constexpr std::size_t kLooksKept = 4;

    const QWidget *m_box;
    mutable std::vector<Kept> m_kept;
    mutable int m_drawn = 0;
};
}

KeptPanelLineEdit::KeptPanelLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    followApplicationStyle();
    // The parent hears of a new application style, which passes a box
    // with a style of its own by.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

KeptPanelLineEdit::~KeptPanelLineEdit()
{
    // The line edit goes back to the application's style before its own
    // is taken away.
    if (m_own) {
        m_settingStyle = true;
        setStyle(nullptr);
        delete m_own;
        m_own = nullptr;
    }
}

int KeptPanelLineEdit::panelsDrawn() const
{
    return m_own ? static_cast<const PanelKeepingStyle *>(m_own)->drawn() : -1;
}

void KeptPanelLineEdit::followApplicationStyle()
{
    QStyle *application = QApplication::style();
    const QString name = application ? application->name() : QString();
    if (m_own && name.compare(m_styleName, Qt::CaseInsensitive) == 0)
        return;
    QStyle *made = name.isEmpty() ? nullptr : QStyleFactory::create(name);
    QStyle *own = made ? new PanelKeepingStyle(made, this) : nullptr;
    if (!own && !m_own)
        return;  // a plain line edit already
    QStyle *before = m_own;
    m_settingStyle = true;
    setStyle(own);
    m_settingStyle = false;
    delete before;
    m_own = own;
    m_styleName = own ? name : QString();
}

bool KeptPanelLineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool done = QLineEdit::event(event);
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        followApplicationStyle();
    }
    return done;
}

bool KeptPanelLineEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The application's style changed: the box takes the new one's kind.
    if (event->type() == QEvent::StyleChange && watched == parentWidget() && !m_settingStyle)
        followApplicationStyle();
    return QLineEdit::eventFilter(watched, event);
}
