#include "ui/main/LineClick.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

LineClick::LineClick(QAbstractItemView *list, std::function<bool()> changingFromCode,
                     std::function<void()> onClick)
    : QObject(list)
    , m_list(list)
    , m_viewport(list->viewport())
    , m_changingFromCode(std::move(changingFromCode))
    , m_onClick(std::move(onClick))
{
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LineClick::selectionChanged);
}

void LineClick::selectionChanged()
{
    if (m_changingFromCode && m_changingFromCode())
        return;
    // A press that selects a line raises the click at its release, once.
    if (m_pressing) {
        m_changedDuringPress = true;
        return;
    }
    m_onClick();
}

void LineClick::mouseEvent(const QEvent *event)
{
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (m_pressing)
            return;  // another button while one is down: one click
        m_pressing = true;
        m_changedDuringPress = false;
        m_doubleClick = false;
        m_pressedLine = m_list->indexAt(mouse->position().toPoint());
        break;
    case QEvent::MouseButtonDblClick:
        // Follows the second press of a double click, which raises nothing
        // more unless it landed on another line and so selected that one.
        // (Without a press before it, a line it selects raises the click at
        // once, as a keyboard change does.)
        if (m_pressing)
            m_doubleClick = true;
        break;
    case QEvent::MouseButtonRelease: {
        if (!m_pressing || mouse->buttons() != Qt::NoButton)
            return;
        m_pressing = false;
        const bool onPressedLine = m_pressedLine.isValid()
            && m_list->indexAt(mouse->position().toPoint()) == m_pressedLine;
        if (m_changedDuringPress || (onPressedLine && !m_doubleClick))
            m_onClick();
        break;
    }
    default:
        break;
    }
}

bool LineClick::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            mouseEvent(event);
            break;
        default:
            break;
        }
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        // A release that never came (the pointer grabbed away) must not
        // swallow the changes that the keys make from here on.
        m_pressing = false;
        return selectFocusedLineOnFirstArrow(static_cast<QKeyEvent *>(event));
    } else if (watched == m_list && event->type() == QEvent::FocusOut) {
        m_pressing = false;
    }
    return false;
}

bool LineClick::selectFocusedLineOnFirstArrow(const QKeyEvent *event)
{
    if ((event->key() != Qt::Key_Down && event->key() != Qt::Key_Up)
        || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QAbstractItemModel *model = m_list->model();
    QItemSelectionModel *selection = m_list->selectionModel();
    if (!model || !selection || model->rowCount(m_list->rootIndex()) == 0 || selection->hasSelection())
        return false;
    QModelIndex line = m_list->currentIndex();
    if (!line.isValid())
        line = model->index(0, 0, m_list->rootIndex());
    selection->setCurrentIndex(line, QItemSelectionModel::ClearAndSelect);
    return true;
}
