#include "ui/main/ResultLineDelegate.h"

#include "ui/main/RowText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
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

// A tooltip that shows the line exactly as it is: with its line breaks,
// and with no character taken for markup.
QString toolTipFor(const QString &line)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(line.toHtmlEscaped());
}
}

const ResultLineDelegate::Row &ResultLineDelegate::rowFor(const QString &line, const QFont &font, int width) const
{
    if (const Row *row = m_rows.object(line); row && row->width == width && row->font == font)
        return *row;
    auto *row = new Row;
    row->text.setTextFormat(Qt::PlainText);
    row->text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Most lines fit: their one layout both measures and draws them. No
    // character is narrower than a pixel, so a longer text never fits.
    const QString shown = RowText::firstLine(line);
    bool fits = shown.size() <= qsizetype(width) + 1;
    if (fits) {
        row->text.setText(shown);
        row->text.prepare(QTransform(), font);
        fits = row->text.size().width() <= width;
    }
    if (!fits) {
        row->text.setText(RowText::drawn(line, QFontMetrics(font), width));
        row->text.prepare(QTransform(), font);
    }
    row->font = font;
    row->width = width;
    row->cut = row->text.text() != line;
    m_rows.insert(line, row);
    return *row;
}

void ResultLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = opt.text;
    QStyle *style = styleOf(opt);

    // Background, selection and focus frame as the style draws them.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect textRect = textRectOf(opt);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (opt.state & QStyle::State_Active)                                ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    const Row &row = rowFor(line, opt.font, textRect.width());
    const qreal top = textRect.top() + (textRect.height() - row.text.size().height()) / 2;
    painter->save();
    painter->setPen(opt.palette.color(group, role));
    painter->setFont(opt.font);
    painter->setClipRect(textRect, Qt::IntersectClip);
    painter->drawStaticText(QPointF(textRect.left(), top), row.text);
    painter->restore();
}

QString ResultLineDelegate::drawnText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    return rowFor(opt.text, opt.font, textRectOf(opt).width()).text.text();
}

bool ResultLineDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = index.data(Qt::ToolTipRole).toString();
    if (rowFor(opt.text, opt.font, textRectOf(opt).width()).cut && !line.isEmpty())
        QToolTip::showText(event->globalPos(), toolTipFor(line), view->viewport(), opt.rect);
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
