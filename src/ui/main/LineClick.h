#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;
class QEvent;
class QKeyEvent;

// A list's click as the user means it: raised once for every change of the
// selected line made with the mouse or the keys, and once for a mouse click
// on the line that is already selected, since clicking it again asks for
// the same thing again. A change made while changingFromCode() says so
// (filling or clearing the list) raises nothing. With no line selected, the
// first arrow key selects the line that has the keyboard focus (the first
// one when the list has just been entered) instead of moving past it.
class LineClick : public QObject
{
public:
    LineClick(QAbstractItemView *list, std::function<bool()> changingFromCode, std::function<void()> onClick);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectionChanged();
    void clicked();
    bool selectFocusedLineOnFirstArrow(const QKeyEvent *event);

    QAbstractItemView *m_list;
    std::function<bool()> m_changingFromCode;
    std::function<void()> m_onClick;
    // Whether the click has been raised since the mouse button last went
    // down on the list: a press that selects a line raises it there, and
    // its release must not raise it again.
    bool m_raisedSincePress = false;
};
