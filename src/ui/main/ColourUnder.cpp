/*
 * Walks from the widget up through its parents to the first that fills a background, and gives up
 * with an invalid colour as soon as the answer would be uncertain.
 */
#include "ui/main/ColourUnder.h"

#include <QWidget>

QColor colourUnder(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_TranslucentBackground) || w->testAttribute(Qt::WA_NoSystemBackground)
            || w->testAttribute(Qt::WA_StyledBackground))
            return QColor();
        // A window ends the walk even without autoFillBackground.
        if (w->isWindow() || w->autoFillBackground()) {
            const QBrush brush = w->palette().brush(w->backgroundRole());
            return brush.style() == Qt::SolidPattern && brush.isOpaque() ? brush.color() : QColor();
        }
        if (w != widget && w->metaObject() != &QWidget::staticMetaObject)
            return QColor();  // it may draw under the widget
    }
    return QColor();
}
