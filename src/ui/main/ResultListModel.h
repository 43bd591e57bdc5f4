#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The lines of the result list. The model keeps its own copies of the texts
// (implicitly shared, so nearly free), which is why a line stays as it was
// listed until the next search even when its record changes or goes away.
// A line is only put together when the view draws it.
class ResultListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    struct Line
    {
        QString handle;
        QString data;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Replaces every line in one reset.
    void setLines(QList<Line> lines);
    void clear();

    int lineCount() const { return int(m_lines.size()); }
    QString line(int row) const;

private:
    QList<Line> m_lines;
};
