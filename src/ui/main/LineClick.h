#pragma once

#include <QObject>
#include <QPersistentModelIndex>

#include <functional>

class QAbstractItemView;
class QEvent;
class QKeyEvent;

// A list's click as the user means it: raised once for every change of the
// selected line made with the keys, and once for every mouse click on a
// line, also on the line that is already selected, since clicking it again
// asks for the same thing again. A mouse click raises it when the button
// is released, once, whether the press selected the line or the line was
// selected before; a double click raises it through its first click only.
// A change made while changingFromCode() says so (filling or clearing the
// list) raises nothing. With no line selected, the first arrow key selects
// the line that has the keyboard focus (the first one when the list has
// just been entered) instead of moving past it.
class LineClick : public QObject
{
public:
    LineClick(QAbstractItemView *list, std::function<bool()> changingFromCode, std::function<void()> onClick);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectionChanged();
    void mouseEvent(const QEvent *event);
    bool selectFocusedLineOnFirstArrow(const QKeyEvent *event);

    QAbstractItemView *m_list;
    QObject *m_viewport;  // compared only: events come while the list is destroyed
    std::function<bool()> m_changingFromCode;
    std::function<void()> m_onClick;
    // Between a mouse button going down on the list and its release.
    bool m_pressing = false;
    bool m_changedDuringPress = false;
    bool m_doubleClick = false;
    QPersistentModelIndex m_pressedLine;
};
