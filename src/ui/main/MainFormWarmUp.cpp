// What the search window readies for the next key once it has been drawn:
// the glyph tables of the list's font, the rows that a first letter shows,
// and, after the records changed while the window was away, the search
// columns. All of it is kept by what it warms (the delegate's rows, the
// processor's caches); nothing on the screen or in the window's state
// changes, and the user's input ends it (see IdleWarmUp).
#include "ui/main/MainForm.h"

#include "store/RecordStore.h"
#include "ui/main/IdleWarmUp.h"
#include "ui/main/ModelLine.h"
#include "ui/widgets/ResultLineDelegate.h"
#include "ui/widgets/ResultListModel.h"
#include "ui/main/ScrollBarCache.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <memory>

namespace {
// A slice of warm-up stays well below what a user could notice between a
// key and its drawing.
constexpr qint64 kSliceNanoseconds = 400'000;
// A search longer than that is not run ahead of the user: it would be one
// slice, and too long a one.
constexpr qint64 kLongestWarmScanNanoseconds = 500'000;

// Takes turn() (which returns whether more is left) again and again, as
// long as more is left and the slice lasts; returns whether more is left.
template <class Turn> bool forASlice(Turn &&turn)
{
    QElapsedTimer slice;
    slice.start();
    bool more;
    do
        more = turn();
    while (more && slice.nsecsElapsed() < kSliceNanoseconds);
    return more;
}

// The width that the text of a row has once a search has filled the list
// with lines many lines: a list that cannot show them all gets its vertical
// scroll bar, which takes its width from the rows.
int textWidthWhenFilled(const QListView *list, qint64 lines)
{
    const QStyle *style = list->style();
    int width = list->viewport()->width();
    const QScrollBar *bar = list->verticalScrollBar();
    const qint64 lineHeight = QFontMetrics(list->font()).height();
    if (list->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !bar->isVisibleTo(list)
        && lines * lineHeight > list->viewport()->height()) {
        width -= bar->sizeHint().width();
        if (style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, list))
            width -= style->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, list);
    }
    // As the delegate places a row's text: clear of the focus frame.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return width - 2 * margin;
}
}

namespace {
// Where the list puts its vertical bar when lines lines fill it, as the
// scroll area lays out its bars, and the range it gives the bar: drawn into
// what the bar keeps. Nothing where the list lays out otherwise.
ScrollBarCache::Ahead keepBarLookAhead(const QListView *list, ScrollBarCache *bar, const RecordTexts &texts,
                                       int lines)
{
    const QStyle *style = list->style();
    const QWidget *viewport = list->viewport();
    if (bar->isVisibleTo(list) || list->verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded
        || list->horizontalScrollBar()->isVisibleTo(list)
        || style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, list)
        || list->layoutDirection() != Qt::LeftToRight)
        return ScrollBarCache::Ahead::Not;
    QAbstractItemDelegate *delegate = list->itemDelegate();
    if (!delegate)
        return ScrollBarCache::Ahead::Not;
    // The height of a line as the delegate gives it to the first line.
    ResultListModel first;
    first.setEveryLine(texts, 1);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.fontMetrics = QFontMetrics(list->font());
    option.widget = list;
    const int rowHeight = delegate->sizeHint(option, first.index(0)).height();
    if (rowHeight <= 0)
        return ScrollBarCache::Ahead::Not;
    const int height = viewport->height();
    if (qint64(lines) * rowHeight <= height)
        return ScrollBarCache::Ahead::Not;
    // Readied as showing it first would: the bar and what holds it take on
    // the style once, whenever they are first shown.
    bar->ensurePolished();
    if (QWidget *holder = bar->parentWidget())
        holder->ensurePolished();
    const QSize size(bar->sizeHint().width(), height);
    const QPoint inWindow = viewport->mapTo(list->window(), QPoint(viewport->width() - size.width(), 0));
    if (list->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        const int page = qMax(1, height / rowHeight);
        return bar->keepLookAhead(size, inWindow, 0, lines - page, 1, page);
    }
    return bar->keepLookAhead(size, inWindow, 0, lines * rowHeight - height, rowHeight, height);
}
}

void MainForm::warmUpForNextKey()
{
    auto *delegate = qobject_cast<ResultLineDelegate *>(List1->itemDelegate());
    if (!delegate)
        return;
    const QPointer<ResultLineDelegate> drawing(delegate);
    const auto stillDrawing = [this, drawing] { return drawing && List1->itemDelegate() == drawing; };
    QList<IdleWarmUp::Step> steps;

    // The glyph table of the list's font first, then the kerning of
    // printable ASCII and its glyphs rendered once, and the letters of
    // Western European languages once the rest is done: a few characters
    // at a time, as many as a slice has room for.
    const auto table = [this, drawing, stillDrawing] {
        if (stillDrawing())
            drawing->warmUp(List1->font(), 1, 0);
        return false;
    };
    using Characters = void (ResultLineDelegate::*)(const QFont &, char16_t, char16_t) const;
    const auto characters = [this, drawing, stillDrawing](Characters work, char16_t first, char16_t last,
                                                          int perTurn) {
        return [this, drawing, stillDrawing, work, next = int(first), last, perTurn]() mutable {
            if (!stillDrawing())
                return false;
            const QFont font = List1->font();
            return forASlice([&] {
                const int to = qMin<int>(next + perTurn - 1, last);
                (drawing.data()->*work)(font, char16_t(next), char16_t(to));
                next = to + 1;
                return next <= last;
            });
        };
    };
    steps.append(table);
    steps.append(characters(&ResultLineDelegate::warmUpKerning, 0x20, 0x7E, 16));
    steps.append(characters(&ResultLineDelegate::warmUp, 0x20, 0x7E, 4));

    // The rows of the first records, which a first letter typed into the
    // empty box shows at the top of the list whenever they hold it.
    if (Text1->text().isEmpty() && m_store.RecordCount() > 0) {
        struct Rows
        {
            ResultListModel lines;
            int next = 0;
            int width = -1;
        };
        auto rows = std::make_shared<Rows>();
        steps.append([this, drawing, stillDrawing, rows] {
            if (!stillDrawing() || !Text1->text().isEmpty())
                return false;
            if (rows->width < 0) {
                // Two screens of lines, as many as the delegate keeps.
                const int lineHeight = qMax(1, QFontMetrics(List1->font()).height());
                const int shown = List1->viewport()->height() / lineHeight + 1;
                const int count = qMin<int>(m_store.RecordCount(), 2 * shown);
                rows->lines.setEveryLine(m_store.texts(), count);
                rows->width = textWidthWhenFilled(List1, m_store.RecordCount());
                if (rows->width <= 0)
                    return false;
            }
            const int count = rows->lines.lineCount();
            const QFont font = List1->font();
            return forASlice([&] {
                drawing->warmUpRow(ModelLine(rows->lines, rows->next), font, rows->width);
                return ++rows->next < count;
            });
        });
    }

    // The vertical scroll bar, as a first letter that finds more lines than
    // the list shows brings it out: drawn once, and shown from that.
    if (Text1->text().isEmpty() && m_store.RecordCount() > 0) {
        steps.append([this] {
            auto *bar = qobject_cast<ScrollBarCache *>(List1->verticalScrollBar());
            // A stretch of the bar a slice.
            return bar && Text1->text().isEmpty()
                && keepBarLookAhead(List1, bar, m_store.texts(), m_store.RecordCount())
                == ScrollBarCache::Ahead::More;
        });
    }

    steps.append(characters(&ResultLineDelegate::warmUp, 0xA1, 0xFF, 4));

    // The search columns, read once by a search whose result is dropped,
    // after the records changed while the window was away (an edit and its
    // save leave the processor's caches to other data).
    if (m_store.generation() != m_scannedGeneration && m_lastScanNanoseconds >= 0
        && m_lastScanNanoseconds <= kLongestWarmScanNanoseconds && m_store.RecordCount() > 0) {
        steps.append([this] {
            if (m_store.generation() != m_scannedGeneration) {
                // The letter that most texts hold.
                (void)m_search.find(QStringLiteral("e"), selectedField());
                m_scannedGeneration = m_store.generation();
            }
            return false;
        });
    }
    m_warmUp->start(std::move(steps));
}
