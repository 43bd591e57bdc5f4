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
    // that texts hold now (slot n for record n).
    void setLines(const RecordTexts &texts, QList<qint16> records);
    void clear();

    int lineCount() const { return int(m_records.size()); }
    QString line(int row) const;
    // line(row).left(units), and whether that is all of it, read from the
    // texts only as far as needed: a row shows only the start of a long
    // line.
    QString lineStart(int row, qsizetype units, bool *whole) const;

private:
    RecordTexts m_texts;
    QList<qint16> m_records;
};
