#pragma once

#include <QList>
#include <QString>

#include <vector>

class RecordStore;

// The search over the record store: which records contain a text, letters
// compared without regard to case, and which record a result line stands
// for. No window is involved.
//
// Every keystroke tests every record, so the case-folded texts are kept laid
// end to end in one buffer per field, scanned in one pass. The buffers follow
// the store lazily: they are rebuilt on the first search after the store has
// changed.
class RecordSearch
{
public:
    enum class Field { Handle, Data, Both };

    explicit RecordSearch(const RecordStore &store);

    // The numbers of the records whose handle, data or either contains text,
    // in store order, each once. An empty text finds nothing.
    QList<qint16> find(const QString &text, Field field);

    // The first record, from 1 on, whose result line equals line without
    // regard to case; 0 when there is none.
    qint16 findResultLine(const QString &line) const;

private:
    // One field of every record, folded, each text followed by a separator
    // that no search text reaches across.
    struct Column
    {
        std::vector<char16_t> text;
        std::vector<qsizetype> start;  // start[k]: where record k + 1 begins; start[count]: the end
    };

    void refresh();
    void scan(const Column &column, const QString &needle, QList<qint16> &hits) const;
    void scanEachRecord(bool handles, const QString &needle, QList<qint16> &hits) const;

    const RecordStore &m_store;
    quint64 m_builtGeneration = 0;
    bool m_built = false;
    Column m_handles;
    Column m_data;
};
