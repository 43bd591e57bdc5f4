#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class RecordTexts;

// The case-folded texts of every record laid end to end in one buffer, in
// UTF-8, for the search to scan: record 1's handle, kHandleEnd, its data,
// kRecordEnd, then record 2, and so on. UTF-8 never holds either byte, so
// no search text can match across two texts, and a scan tells the end of
// a handle from the end of a record by the byte alone. The columns follow
// the store's changes in place: an append adds at the end, a replace or a
// delete moves only what lies behind the record.
class SearchColumns
{
public:
    static constexpr char kHandleEnd = char(0xFD);
    static constexpr char kRecordEnd = char(0xFF);
    // Bytes that may be read past the last text, so that a scan can load a
    // whole block wherever it stands.
    static constexpr qsizetype kPadding = 64;

    SearchColumns()
        : m_text(kPadding, kRecordEnd)
        , m_start(1, 0)
    {
    }

    // Records 1 to count of texts, folded afresh.
    void build(const RecordTexts &texts, int count);
    void append(QByteArrayView handle, QByteArrayView data);
    void replace(int n, QByteArrayView handle, QByteArrayView data);
    void remove(int n);

    // Filling the columns text by text, handle then data, as a reader goes:
    // openText gives where to write up to bound folded bytes, closeText
    // takes the end of what was written and ends the text with the
    // separator its place calls for. expectedSize is a hint.
    void startFilling(qsizetype expectedSize, int expectedCount);
    char *openText(qsizetype bound);
    void closeText(char *end);
    void finishFilling();

    int count() const { return int(m_start.size() / 2); }
    // Where the texts begin: entry 2k is record k + 1's handle, entry 2k + 1
    // its data, and entry 2 count() the end of the columns.
    const qsizetype *starts() const { return m_start.data(); }
    // The columns' bytes; size() of them are texts and separators, and
    // kPadding more may be read (what they hold means nothing).
    const char *bytes() const { return m_text.constData(); }
    qsizetype size() const { return m_used; }

    // Record n (from 1): where its folded handle and data begin and end
    // (the end is where the text's separator stands).
    qsizetype handleBegin(int n) const { return m_start[size_t(2 * n - 2)]; }
    qsizetype handleEnd(int n) const { return m_start[size_t(2 * n - 1)] - 1; }
    qsizetype dataBegin(int n) const { return m_start[size_t(2 * n - 1)]; }
    qsizetype dataEnd(int n) const { return recordEnd(n) - 1; }
    // Where the record after n begins: the end of the columns after the last.
    qsizetype recordEnd(int n) const { return m_start[size_t(2 * n)]; }
    QByteArrayView foldedHandle(int n) const
    {
        return QByteArrayView(bytes() + handleBegin(n), handleEnd(n) - handleBegin(n));
    }
    QByteArrayView foldedData(int n) const
    {
        return QByteArrayView(bytes() + dataBegin(n), dataEnd(n) - dataBegin(n));
    }

private:
    // Makes room for at least extra more bytes behind size(), padding kept.
    void reserveMore(qsizetype extra);

    QByteArray m_text;  // at least m_used + kPadding bytes
    qsizetype m_used = 0;
    // m_start[2k] and m_start[2k + 1]: where record k + 1's handle and data
    // begin; the last entry, m_used.
    std::vector<qsizetype> m_start;
};
