#include "ui/widgets/ResultListView.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QHoverEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

ResultListView::ResultListView(QWidget *parent)
    : QListView(parent)
{
    // The geometry below holds for this layout alone.
    setViewMode(ListMode);
    setFlow(TopToBottom);
    setWrapping(false);
    setSpacing(0);
    setUniformItemSizes(true);
}

int ResultListView::rows() const
{
    const QAbstractItemModel *m = model();
    if (!m || m->columnCount(rootIndex()) <= 0)
        return 0;
    return m->rowCount(rootIndex());
}

QModelIndex ResultListView::rowIndex(int row) const
{
    return model()->index(row, modelColumn(), rootIndex());
}

void ResultListView::measureRows()
{
    m_rowHeight = 0;
    m_itemWidth = 0;
    if (rows() == 0)
        return;
    const QModelIndex first = rowIndex(0);
    QAbstractItemDelegate *delegate = itemDelegateForIndex(first);
    if (!delegate)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QSize size = delegate->sizeHint(option, first);
    m_rowHeight = qMax(size.height(), 0);
    m_itemWidth = qMax(size.width(), 0);
}

int ResultListView::lineWidth() const
{
    // A line takes the whole width of the list, as QListView gives it.
    return qMax(m_itemWidth, viewport()->width());
}

int ResultListView::wholeLinesShown() const
{
    return m_rowHeight > 0 ? qMax(1, viewport()->height() / m_rowHeight) : 1;
}

QRect ResultListView::contentRect(int row) const
{
    return QRect(0, row * m_rowHeight, m_itemWidth, m_rowHeight);
}

void ResultListView::rowsIn(int top, int bottom, int &first, int &last) const
{
    first = 0;
    last = -1;
    const int count = rows();
    if (m_rowHeight <= 0 || count == 0)
        return;
    const int from = top + verticalOffset();
    const int to = bottom + verticalOffset();
    if (to < 0)
        return;
    first = qMax(from, 0) / m_rowHeight;
    last = qMin(to / m_rowHeight, count - 1);
}

bool ResultListView::rowUsable(int row) const
{
    return !isRowHidden(row) && (model()->flags(rowIndex(row)) & Qt::ItemIsEnabled);
}

QRect ResultListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn()
        || index.row() >= rows() || m_rowHeight <= 0)
        return QRect();
    return QRect(-horizontalOffset(), index.row() * m_rowHeight - verticalOffset(), lineWidth(), m_rowHeight);
}

QModelIndex ResultListView::indexAt(const QPoint &point) const
{
    if (m_rowHeight <= 0)
        return QModelIndex();
    const int x = point.x() + horizontalOffset();
    const int y = point.y() + verticalOffset();
    if (x < 0 || x >= lineWidth() || y < 0)
        return QModelIndex();
    const int row = y / m_rowHeight;
    return row < rows() ? rowIndex(row) : QModelIndex();
}

int ResultListView::horizontalOffset() const
{
    const QScrollBar *bar = horizontalScrollBar();
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int ResultListView::verticalOffset() const
{
    // Scrolling by lines, the scroll bar counts lines.
    const int value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerItem ? value * m_rowHeight : value;
}

void ResultListView::scrollContentsBy(int dx, int dy)
{
    if (verticalScrollMode() == ScrollPerItem)
        dy *= m_rowHeight;
    QAbstractItemView::scrollContentsBy(isRightToLeft() ? -dx : dx, dy);
}

void ResultListView::doItemsLayout()
{
    measureRows();
    // Stops a layout still waiting, sets the scroll bars and asks for a
    // paint: the list is drawn in the pass that comes next.
    QAbstractItemView::doItemsLayout();
}

void ResultListView::reset()
{
    QListView::reset();
    doItemsLayout();
}

void ResultListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Lines added after the last one leave every other line where it was
    // and as it was drawn (their height is the first line's): only the new
    // lines, where they show, and the scroll bars are drawn again, instead
    // of the list being laid out and drawn whole.
    if (parent != rootIndex() || start <= 0 || end != rows() - 1 || m_rowHeight <= 0) {
        QListView::rowsInserted(parent, start, end);
        return;
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    const QRect added = visualRect(rowIndex(start)).united(visualRect(rowIndex(end)));
    viewport()->update(added & viewport()->rect());
}

void ResultListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                 const QList<int> &roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ResultListView::updateGeometries()
{
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    const int count = rows();
    if (geometry().isEmpty() || count <= 0 || m_rowHeight <= 0) {
        horizontal->setRange(0, 0);
        vertical->setRange(0, 0);
    } else {
        const int height = viewport()->height();
        const int contents = count * m_rowHeight;
        if (verticalScrollMode() == ScrollPerItem) {
            if (contents <= height) {
                // As QListView has it: a page of every line, and one more.
                vertical->setPageStep(count + 1);
                vertical->setRange(0, 0);
            } else {
                const int page = qMax(1, height / m_rowHeight);
                vertical->setSingleStep(1);
                vertical->setPageStep(page);
                vertical->setRange(0, count - page);
            }
        } else {
            vertical->setSingleStep(m_rowHeight);
            vertical->setPageStep(height);
            vertical->setRange(0, qMax(0, contents - height));
        }
        horizontal->setSingleStep(qMax(m_itemWidth, 1));
        horizontal->setPageStep(viewport()->width());
        horizontal->setRange(0, qMax(0, m_itemWidth - viewport()->width()));
    }
    QAbstractItemView::updateGeometries();
}

void ResultListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    const bool above = rect.top() < area.top();
    const bool below = rect.bottom() > area.bottom();
    QScrollBar *bar = verticalScrollBar();
    int value = bar->value();
    if (verticalScrollMode() == ScrollPerItem) {
        if (above)
            hint = PositionAtTop;
        else if (below)
            hint = PositionAtBottom;
        const int row = index.row();
        // The lines that fit whole above and including row.
        const int fit = qMin(row + 1, wholeLinesShown());
        switch (hint) {
        case PositionAtTop:
            value = row;
            break;
        case PositionAtBottom:
            value = row - fit + 1;
            break;
        case PositionAtCenter:
            value = row - fit / 2;
            break;
        default:
            break;
        }
    } else if (hint == PositionAtTop || above) {
        value += rect.top();
    } else if (hint == PositionAtBottom || below) {
        value += qMin(rect.top(), rect.bottom() - area.height() + 1);
    } else if (hint == PositionAtCenter) {
        value += rect.top() - (area.height() - rect.height()) / 2;
    }
    bar->setValue(value);
}

QModelIndex ResultListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rows();
    const auto forward = [&](int row) {
        while (row < count && !rowUsable(row))
            ++row;
        return row < count ? row : -1;
    };
    const auto backward = [&](int row) {
        while (row >= 0 && !rowUsable(row))
            --row;
        return row;
    };
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        const int row = count > 0 ? forward(0) : -1;
        return row < 0 ? QModelIndex() : rowIndex(row);
    }
    const int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: {
        const int to = backward(row - 1);
        return to < 0 ? current : rowIndex(to);
    }
    case MoveDown:
    case MoveNext: {
        const int to = count > 0 ? forward(row + 1) : -1;
        return to < 0 ? current : rowIndex(to);
    }
    case MovePageUp:
    case MovePageDown: {
        if (m_rowHeight <= 0)
            return rowIndex(0);
        // A page on, the line that keeps the current one in sight: as
        // many lines as fit whole, less one.
        const int step = qMax(1, wholeLinesShown() - 1);
        const int to = cursorAction == MovePageUp ? qMax(0, row - step) : qMin(count - 1, row + step);
        return rowIndex(to);
    }
    case MoveHome:
        return rowIndex(0);
    case MoveEnd:
        return rowIndex(count - 1);
    default:
        return current;
    }
}

void ResultListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    QItemSelectionModel *selections = selectionModel();
    if (!selections)
        return;
    QItemSelection selection;
    const auto rowAt = [this](const QPoint &point) {
        const QModelIndex index = indexAt(point);
        return index.isValid() && rowUsable(index.row()) ? index.row() : -1;
    };
    if (rect.width() == 1 && rect.height() == 1) {
        const int row = rowAt(rect.topLeft());
        if (row >= 0)
            selection.select(rowIndex(row), rowIndex(row));
    } else if (state() == DragSelectingState) {
        int first, last;
        rowsIn(rect.top(), rect.bottom(), first, last);
        const int x = rect.left() + horizontalOffset();
        if (first <= last && rect.right() + horizontalOffset() >= 0 && x < lineWidth())
            selection.select(rowIndex(first), rowIndex(last));
    } else {
        const int top = rowAt(rect.topLeft());
        const int bottom = rowAt(rect.bottomRight());
        if (top >= 0 && bottom >= 0)
            selection.select(rowIndex(qMin(top, bottom)), rowIndex(qMax(top, bottom)));
    }
    selections->select(selection, command);
}

QRegion ResultListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    int firstShown, lastShown;
    rowsIn(0, viewport()->height() - 1, firstShown, lastShown);
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        const int top = qMax(range.top(), firstShown);
        const int bottom = qMin(range.bottom(), lastShown);
        if (top > bottom)
            continue;
        region += visualRect(rowIndex(top)).united(visualRect(rowIndex(bottom)));
    }
    return region;
}

bool ResultListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void ResultListView::paintEvent(QPaintEvent *event)
{
    int first, last;
    rowsIn(event->rect().top(), event->rect().bottom(), first, last);
    if (first > last)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QModelIndex current = currentIndex();
    const QAbstractItemModel *items = model();
    const QItemSelectionModel *selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(items->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == m_hover);
        option.features.setFlag(QStyleOptionViewItem::Alternate, alternatingRowColors() && (row & 1));
        if (alternatingRowColors()) {
            // As QListView draws the row's background under the delegate's.
            QStyleOptionViewItem background = option;
            background.state &= ~QStyle::State_Selected;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &background, &painter, this);
        }
        if (QAbstractItemDelegate *delegate = itemDelegateForIndex(index))
            delegate->paint(&painter, option, index);
    }
}

void ResultListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        // The line's place in the list is its row: no line is hidden.
        const QModelIndex added = selected.indexes().value(0);
        if (added.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(added.row());
            QAccessible::updateAccessibility(&event);
        }
        const QModelIndex removed = deselected.indexes().value(0);
        if (removed.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(removed.row());
            QAccessible::updateAccessibility(&event);
        }
    }
#endif
    QAbstractItemView::selectionChanged(selected, deselected);
}

void ResultListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
#endif
    QAbstractItemView::currentChanged(current, previous);
}
