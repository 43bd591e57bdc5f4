#pragma once

#include <QListView>
#include <QPersistentModelIndex>

// A list view for a long list of lines of one height, top to bottom, one
// column, no wrapping: where a line lies follows from its row alone, so
// laying the list out after a refill costs the same for ten lines as for
// thirty thousand, and a paint asks only for the rows it shows. QListView
// lays a list out by walking every row, on a zero timer after a refill;
// here the list is laid out at once, from the first line's height.
//
// It stays a QListView, for the accessibility Qt gives lists and for those
// who work with the list as one; everything that places a line (its rect,
// the line at a point, scrolling, the keys, selecting with the mouse) is
// answered here the way QListView answers it for such a list.
class ResultListView : public QListView
{
    Q_OBJECT

public:
    explicit ResultListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void reset() override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    int rows() const;
    // Where row lies in the list's contents, before scrolling.
    QRect contentRect(int row) const;
    // The height and width of a line, as the delegate gives them for the
    // first one; 0 for an empty list.
    void measureRows();
    // Rows first to last (inclusive) that lie in the viewport's y range
    // top to bottom; first > last when none does.
    void rowsIn(int top, int bottom, int &first, int &last) const;
    int lineWidth() const;
    // Lines that fit in the viewport whole, at least one.
    int wholeLinesShown() const;
    bool rowUsable(int row) const;
    QModelIndex rowIndex(int row) const;

    int m_rowHeight = 0;
    int m_itemWidth = 0;
    QPersistentModelIndex m_hover;
};
