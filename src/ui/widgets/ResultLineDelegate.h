#pragma once

#include <QCache>
#include <QFont>
#include <QStyledItemDelegate>
#include <QTextLayout>

// Draws a result line as a list box does: one line of text from the left
// edge. A line that goes on below (a line break in its texts) shows its
// first line and a marker, and one wider than the list ends with an
// ellipsis; either way the whole line is the row's tooltip.
//
// The text is laid out, cut and drawn as the standard delegate does it for
// one line of text, with Qt's own text layout. The standard delegate lays a
// row out three times on every paint (to measure it, to cut it and to draw
// it); here the layout of a row is kept for the rows drawn lately, so that a
// keystroke's redraw, which shows mostly rows drawn before, lays out only
// the new ones.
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
        QTextLayout layout;
        QString shown;  // what the row shows of the line
        qreal height = 0;  // of the laid-out text
        QFont font;
        int width = -1;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool cut = false;  // the row does not show the whole line
    };

    const Row &rowFor(const QStyleOptionViewItem &option) const;

    // The rows of about two screens of a large list, by their lines.
    mutable QCache<QString, Row> m_rows{256};
};
