#include "ui/main/ResultListModel.h"

#include "store/ResultLine.h"

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : lineCount();
}

// The view asks for an index of every line when it lays the list out; this
// answers without the base class's round of virtual calls.
QModelIndex ResultListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || row >= m_records.size() || column != 0 || parent.isValid())
        return QModelIndex();
    return createIndex(row, column);
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    // The tooltip is the whole line too: a row shows only its first line,
    // as far as it fits.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()
        || index.row() >= m_records.size())
        return QVariant();
    return line(index.row());
}

QString ResultListModel::line(int row) const
{
    const qint16 n = m_records.at(row);
    return resultLine(m_texts.handle(n), m_texts.data(n));
}

void ResultListModel::setLines(const RecordTexts &texts, QList<qint16> records)
{
    beginResetModel();
    m_records = std::move(records);
    m_texts = m_records.isEmpty() ? RecordTexts() : texts;
    endResetModel();
}

void ResultListModel::clear()
{
    if (m_records.isEmpty())
        return;
    setLines(RecordTexts(), {});
}
