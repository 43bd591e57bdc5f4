#include "ui/widgets/ResultLineDelegate.h"

#include "ui/widgets/ClickThroughTip.h"
#include "ui/widgets/RowText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

namespace {
// Where a row's text stands, as a list's rows have it by default.
constexpr Qt::Alignment kAlignment = Qt::AlignLeft | Qt::AlignVCenter;

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// Where the text of a row lies: inside the row, clear of the focus frame.
QRect textRectOf(const QStyleOptionViewItem &option)
{
    const int margin = styleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.rect.adjusted(margin, 0, -margin, 0);
}

// The colour of a row's text: the text's, or the selection's over a
// selected row, in the group the row's state calls for.
QColor textColourOf(const QStyleOptionViewItem &option)
{
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (option.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                               : QPalette::Inactive;
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                             : QPalette::Text;
    return option.palette.color(group, role);
}

// A tooltip that shows the line exactly as it is: with its line breaks,
// and with no character taken for markup.
QString toolTipFor(const QString &line)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(line.toHtmlEscaped());
}
}

const ResultLineDelegate::Row &ResultLineDelegate::rowFor(const QStyleOptionViewItem &option) const
{
    const QString &line = option.text;
    const int width = textRectOf(option).width();
    if (const Row *row = m_rows.object(line);
        row && row->width == width && row->font == option.font && row->direction == option.direction)
        return *row;
    auto *row = new Row;
    row->font = option.font;
    row->width = width;
    row->direction = option.direction;
    row->shown = RowText::drawn(line, QFontMetrics(option.font), width);
    // Whatever the row leaves out of its line shows in its tooltip.
    row->cut = row->shown != line;
    // Laid out as the standard delegate lays out a line that does not wrap,
    // once: the layout keeps its glyphs and is drawn again from them.
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, kAlignment));
    row->layout.setText(row->shown);
    row->layout.setFont(option.font);
    row->layout.setTextOption(textOption);
    row->layout.setCacheEnabled(true);
    row->layout.beginLayout();
    for (QTextLine textLine = row->layout.createLine(); textLine.isValid(); textLine = row->layout.createLine()) {
        textLine.setLineWidth(width);
        textLine.setPosition(QPointF(0, row->height));
        row->height += textLine.height();
    }
    row->layout.endLayout();
    m_rows.insert(line, row);
    return *row;
}

void ResultLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const Row &row = rowFor(opt);
    QStyle *style = styleOf(opt);
    if (opt.state & QStyle::State_HasFocus) {
        // The style draws the focus frame over the text: the one row that
        // has it is drawn by the style whole, with the text cut already.
        opt.text = row.shown;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        return;
    }

    // Background and selection as the style draws them for a row with a
    // text: a style lays out the row's parts by whether it has a text (and
    // may mark only the text's part of a selected row), and a blank, which
    // leaves no mark, costs next to nothing to draw.
    opt.text = QStringLiteral(" ");
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect textRect = textRectOf(opt);
    painter->save();
    painter->setPen(textColourOf(opt));
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    painter->setFont(opt.font);
    row.layout.draw(painter, QPointF(textRect.left(), textRect.top() + (textRect.height() - row.height) / 2));
    painter->restore();
}

QString ResultLineDelegate::drawnText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return rowFor(opt).shown;
}

bool ResultLineDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = index.data(Qt::ToolTipRole).toString();
    // The tip lies below the pointer, over the next lines: a click on one
    // of them goes through it.
    if (rowFor(opt).cut && !line.isEmpty())
        ClickThroughTip::showText(event->globalPos(), toolTipFor(line), view->viewport(), opt.rect);
    else
        QToolTip::hideText();
    return true;
}

QSize ResultLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text = QStringLiteral("X");
    const QSize one = styleOf(opt)->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    return QSize(one.width(), one.height());
}
