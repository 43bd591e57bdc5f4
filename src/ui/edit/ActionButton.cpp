#include "ui/edit/ActionButton.h"

#include "ui/main/KeptImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionButton>

ActionButton::ActionButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    // The button's click handlers run right after this: whatever they
    // draw, the released button is drawn with it.
    connect(this, &QAbstractButton::released, this, &ActionButton::drawLater);
}

void ActionButton::holdDrawing()
{
    // Only a button that is down goes up: other releases draw as usual.
    if (!isDown() || !updatesEnabled())
        return;
    m_holding = true;
    setUpdatesEnabled(false);
}

void ActionButton::drawLater()
{
    if (!m_holding)
        return;
    m_holding = false;
    // Asks for the whole button to be drawn on the window's next pass.
    setUpdatesEnabled(true);
}

template <class Release> void ActionButton::releaseDrawnLater(Release &&release)
{
    const QPointer<ActionButton> alive(this);
    holdDrawing();
    release();
    // A release that did not click (the pointer left the button first)
    // signals nothing; the button is drawn up all the same.
    if (alive)
        drawLater();
}

void ActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    releaseDrawnLater([&] { QPushButton::mouseReleaseEvent(event); });
}

void ActionButton::keyReleaseEvent(QKeyEvent *event)
{
    releaseDrawnLater([&] { QPushButton::keyReleaseEvent(event); });
}

void ActionButton::changeEvent(QEvent *event)
{
    // A new style may take the place of the old one at the same address.
    if (event->type() == QEvent::StyleChange)
        m_kept.clear();
    QPushButton::changeEvent(event);
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (drawKept(painter))
        return;
    // As a push button draws itself.
    QStyleOptionButton option;
    initStyleOption(&option);
    ++m_drawn;
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}

bool ActionButton::drawKept(QPainter &painter)
{
    // The copy is made for the style known to draw the button the same
    // wherever it lies (others may align patterns to the window), and not
    // where a style sheet, an icon or a menu draw what the look does not
    // hold.
    if (style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0
        || testAttribute(Qt::WA_StyleSheet) || !styleSheet().isEmpty() || !icon().isNull() || menu())
        return false;
    // Only the window's own drawing has the colour found under the button,
    // and the copy goes onto it pixel for pixel.
    const std::optional<KeptImagePlace> place = keptImagePlace(painter, this, rect());
    if (!place)
        return false;

    QStyleOptionButton option;
    initStyleOption(&option);
    Look look;
    look.key = keptImageKey(option, font(), painter, *place);
    look.features = int(option.features);
    look.text = option.text;
    look.underline = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) != 0;
    // Drawn as on the window: over the colour under it, on pixels of the
    // window's own kind, set up as a painter on the button itself is.
    const QImage &kept = m_kept.keptOrDrawn(look, *place, look.key.hints, [&](QPainter &onImage) {
        onImage.setFont(font());
        onImage.setPen(palette().color(foregroundRole()));
        onImage.setBrush(palette().brush(backgroundRole()));
        onImage.setBackground(palette().brush(backgroundRole()));
        onImage.setLayoutDirection(layoutDirection());
        style()->drawControl(QStyle::CE_PushButton, &option, &onImage, this);
        ++m_drawn;
    });
    painter.drawImage(QPoint(0, 0), kept);
    return true;
}
