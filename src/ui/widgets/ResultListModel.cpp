#include "ui/widgets/ResultListModel.h"

#include "store/ResultLine.h"

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : lineCount();
}

// The view asks for an index of every line when it lays the list out; this
// answers without the base class's round of virtual calls.
QModelIndex ResultListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || row >= lineCount() || column != 0 || parent.isValid())
        return QModelIndex();
    return createIndex(row, column);
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    // The tooltip is the whole line too: a row shows only its first line,
    // as far as it fits.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() || index.row() >= lineCount())
        return QVariant();
    return line(index.row());
}

QString ResultListModel::line(int row) const
{
    const qint16 n = recordAt(row);
    return resultLine(m_texts.handle(n), m_texts.data(n));
}

void ResultListModel::setLines(const RecordTexts &texts, QList<qint16> records)
{
    beginResetModel();
    m_records = std::move(records);
    m_every = 0;
    m_texts = m_records.isEmpty() ? RecordTexts() : texts;
    endResetModel();
}

void ResultListModel::setEveryLine(const RecordTexts &texts, int count)
{
    // Records added after those listed, with every listed one as it was,
    // are lines added at the end: a view keeps what it shows of the others.
    const int listed = m_every;
    if (listed > 0 && count > listed && texts.sameSlots(m_texts, qsizetype(listed) + 1)) {
        beginInsertRows(QModelIndex(), listed, count - 1);
        m_every = count;
        m_texts = texts;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_records.clear();
    m_every = qMax(count, 0);
    m_texts = m_every > 0 ? texts : RecordTexts();
    endResetModel();
}

void ResultListModel::clear()
{
    if (lineCount() == 0)
        return;
    setLines(RecordTexts(), {});
}
