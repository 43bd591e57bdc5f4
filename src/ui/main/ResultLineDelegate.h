#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QStyledItemDelegate>

// Draws a result line as a list box does: one line of text from the left
// edge. A line that goes on below (a line break in its texts) shows its
// first line and a marker, and one wider than the list ends with an
// ellipsis; either way the whole line is the row's tooltip.
//
// The text of a row is laid out once and kept for the rows drawn lately
// (the standard delegate lays it out three times on every paint, to
// measure, to shorten it and to draw it), which keeps a keystroke's redraw
// short and makes the next pass over the same rows cheaper still.
class ResultLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Every line is one text line high; the width does not depend on the
    // text, so no line widens the list into a horizontal scroll.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The tooltip shows only where the row cannot show its whole line.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The text that the row of index shows, drawn with option.
    QString drawnText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    struct Row
    {
        QStaticText text;
        QFont font;
        int width = -1;
        bool cut = false;  // the row does not show the whole line
    };

    const Row &rowFor(const QString &line, const QFont &font, int width) const;

    // The rows of about two screens of a large list.
    mutable QCache<QString, Row> m_rows{256};
};
