#include "ui/main/ResultListModel.h"

#include "store/ResultLine.h"

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_lines.size())
        return QVariant();
    return line(index.row());
}

QString ResultListModel::line(int row) const
{
    const Line &l = m_lines.at(row);
    return resultLine(l.handle, l.data);
}

void ResultListModel::setLines(QList<Line> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

void ResultListModel::clear()
{
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}
