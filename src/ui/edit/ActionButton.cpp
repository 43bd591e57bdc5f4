#include "ui/edit/ActionButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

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
