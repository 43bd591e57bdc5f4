#include "ui/main/KeptPanelLineEdit.h"

#include "ui/main/KeptImage.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

#include <cmath>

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
        KeptImageKey key;
        int lineWidth = 0;
        int midLineWidth = 0;
        QStyleOptionFrame::FrameFeatures features;
        QFrame::Shape frameShape = QFrame::NoFrame;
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
        // Only the window's own drawing has the colour found under the box,
        // and the copy goes onto it pixel for pixel.
        const std::optional<KeptImagePlace> place = keptImagePlace(*painter, widget, option->rect);
        if (!place)
            return false;

        Look look;
        look.key = keptImageKey(*option, widget->font(), *painter, *place);
        look.lineWidth = frame->lineWidth;
        look.midLineWidth = frame->midLineWidth;
        look.features = frame->features;
        look.frameShape = frame->frameShape;
        const QImage &kept = m_kept.keptOrDrawn(look, *place, look.key.hints, [&](QPainter &onImage) {
            QStyleOptionFrame at = *frame;
            at.rect.moveTopLeft(QPoint(0, 0));
            baseStyle()->drawPrimitive(PE_PanelLineEdit, &at, &onImage, widget);
            ++m_drawn;
        });
        painter->drawImage(option->rect.topLeft(), kept);
        return true;
    }

    const QWidget *m_box;
    // With and without the focus (an Add in the edit window takes the
    // handle box's focus and gives it back in one click), under the
    // pointer or not.
    mutable KeptLooks<Look> m_kept{4};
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
