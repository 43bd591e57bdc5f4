#pragma once

#include <QStyledItemDelegate>

// Draws a result line as a list box does: one line of text from the left
// edge, cut where the list ends. The text is laid out once per line drawn
// (the standard delegate lays it out three times, to measure, to shorten it
// with an ellipsis and to draw it), which keeps a keystroke's redraw short.
class ResultLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Every line is one text line high; the width does not depend on the
    // text, so no line widens the list into a horizontal scroll.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
