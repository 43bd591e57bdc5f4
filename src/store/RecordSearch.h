#pragma once

#include <QList>
#include <QString>

class RecordStore;

// The search over the record store: which records contain a text, letters
// compared without regard to case, and which record a result line stands
// for. No window is involved.
//
// Every keystroke tests every record, over the store's search columns: the
// case-folded texts laid end to end, which the store keeps up to date as it
// changes, so a search never folds or copies a record's text.
class RecordSearch
{
public:
    enum class Field { Handle, Data, Both };

    explicit RecordSearch(const RecordStore &store);

    // The numbers of the records whose handle, data or either contains text,
    // in store order, each once. An empty text finds nothing.
    QList<qint16> find(const QString &text, Field field) const;

    // find(text, field), looking only at within: what find(shorter, field)
    // gave while the store was as it is now. A text that does not extend
    // shorter (or one that holds half of a surrogate pair) is searched for
    // in every record.
    QList<qint16> findWithin(const QList<qint16> &within, const QString &shorter, const QString &text,
                             Field field) const;
    // Whether text is shorter with more typed after it, so that findWithin
    // can narrow shorter's records down.
    static bool extends(const QString &text, const QString &shorter);

    // The first record, from 1 on, whose result line equals line without
    // regard to case; 0 when there is none.
    qint16 findResultLine(const QString &line) const;

private:
    QList<qint16> findEachRecord(const QString &text, Field field) const;

    const RecordStore &m_store;
};
