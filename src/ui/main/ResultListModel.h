#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The lines of the result list. The model keeps its own copy of the record
// texts as they were when it was filled (a copy of the store's arrays, which
// Qt shares until one side changes), so a line stays as it was listed until
// the next search even when its record changes or goes away. A line is only
// put together when the view draws it, and a refill is one reset, whatever
// the number of lines.
class ResultListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Lists the records numbered in records, in that order, with the texts
    // that handles and data hold now (slot n for record n).
    void setLines(const QList<QString> &handles, const QList<QString> &data, QList<qint16> records);
    void clear();

    int lineCount() const { return int(m_records.size()); }
    QString line(int row) const;

private:
    QList<QString> m_handles;
    QList<QString> m_data;
    QList<qint16> m_records;
};
