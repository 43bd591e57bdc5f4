#pragma once

#include "store/RecordTexts.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The lines of the result list. The model keeps its own copy of the record
// texts as they were when it was filled (a copy of the store's texts, which
// costs next to nothing), so a line stays as it was listed until
// the next search even when its record changes or goes away. A line is only
// put together when the view draws it, and a refill is one reset, whatever
// the number of lines (or, for records added after those listed, an
// insertion at the end).
class ResultListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Lists the records numbered in records, in that order, with the texts
    // that texts hold now (slot n for record n).
    void setLines(const RecordTexts &texts, QList<qint16> records);
    // Lists records 1 to count in that order, with the texts that texts
    // hold now; costs the same for any count. When every line listed now
    // stays as it is and only lines follow it, those are inserted rows;
    // any other change resets the model.
    void setEveryLine(const RecordTexts &texts, int count);
    void clear();

    int lineCount() const { return m_every > 0 ? m_every : int(m_records.size()); }
    QString line(int row) const;

private:
    qint16 recordAt(int row) const { return m_every > 0 ? qint16(row + 1) : m_records.at(row); }

    RecordTexts m_texts;
    QList<qint16> m_records;
    // Lines of records 1 to m_every, when m_records is not used.
    int m_every = 0;
};
