#include "ui/main/LineClick.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

LineClick::LineClick(QAbstractItemView *list, std::function<bool()> changingFromCode,
                     std::function<void()> onClick)
    : QObject(list)
    , m_list(list)
    , m_changingFromCode(std::move(changingFromCode))
    , m_onClick(std::move(onClick))
{
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LineClick::selectionChanged);
    // A release on the line that the press went down on; a double click
    // ends without one, so it copies through its first click only.
    connect(list, &QAbstractItemView::clicked, this, &LineClick::clicked);
}

void LineClick::selectionChanged()
{
    if (m_changingFromCode && m_changingFromCode())
        return;
    m_raisedSincePress = true;
    m_onClick();
}

void LineClick::clicked()
{
    if (m_raisedSincePress)
        return;
    m_raisedSincePress = true;
    m_onClick();
}

bool LineClick::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_raisedSincePress = false;
    else if (watched == m_list && event->type() == QEvent::KeyPress)
        return selectFocusedLineOnFirstArrow(static_cast<QKeyEvent *>(event));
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
