#include "store/RecordSearch.h"

#include "store/CaseFold.h"
#include "store/RecordStore.h"

#include <QStringView>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Ends every text in a column. A search text that holds it is searched
// record by record instead, so that no match can run from one text into the
// next.
constexpr char16_t kSeparator = 0xFFFF;

bool matchesAt(const char16_t *text, qsizetype p, const char16_t *needle, qsizetype m)
{
    return std::memcmp(text + p, needle, size_t(m) * sizeof(char16_t)) == 0;
}

// The first place at or after from where needle (m units, m >= 1) occurs in
// text[0, size), or -1.
qsizetype findFrom(const char16_t *text, qsizetype size, qsizetype from, const char16_t *needle,
                   qsizetype m)
{
    const qsizetype lastStart = size - m;
    qsizetype i = from;
#if defined(__SSE2__)
    // Sixteen places at a time: a place is a candidate when the needle's
    // first and last units both fit; only candidates are compared whole.
    const __m128i first = _mm_set1_epi16(short(needle[0]));
    const __m128i last = _mm_set1_epi16(short(needle[m - 1]));
    const auto load = [](const char16_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    };
    for (; i + 15 <= lastStart; i += 16) {
        const char16_t *a = text + i;
        const char16_t *b = a + m - 1;
        const __m128i lo = _mm_and_si128(_mm_cmpeq_epi16(load(a), first), _mm_cmpeq_epi16(load(b), last));
        const __m128i hi =
            _mm_and_si128(_mm_cmpeq_epi16(load(a + 8), first), _mm_cmpeq_epi16(load(b + 8), last));
        // Two mask bits a unit; the even ones are enough.
        quint32 mask = (quint32(_mm_movemask_epi8(lo)) | (quint32(_mm_movemask_epi8(hi)) << 16)) & 0x55555555u;
        while (mask) {
            const qsizetype p = i + (__builtin_ctz(mask) >> 1);
            if (m <= 2 || matchesAt(text, p + 1, needle + 1, m - 2))
                return p;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (text[i] == needle[0] && matchesAt(text, i, needle, m))
            return i;
    }
    return -1;
}
}

RecordSearch::RecordSearch(const RecordStore &store)
    : m_store(store)
{
}

void RecordSearch::refresh()
{
    if (m_built && m_builtGeneration == m_store.generation())
        return;

    const int count = m_store.RecordCount();
    const auto fill = [count](Column &column, auto folded) {
        qsizetype total = 0;
        for (int n = 1; n <= count; ++n)
            total += folded(n).size() + 1;
        column.text.assign(size_t(total), kSeparator);
        column.start.assign(size_t(count) + 1, 0);
        qsizetype pos = 0;
        for (int n = 1; n <= count; ++n) {
            const QString &s = folded(n);
            column.start[size_t(n - 1)] = pos;
            std::memcpy(column.text.data() + pos, s.utf16(), size_t(s.size()) * sizeof(char16_t));
            pos += s.size() + 1;  // the separator is already in place
        }
        column.start[size_t(count)] = pos;
    };
    fill(m_handles, [this](int n) -> const QString & { return m_store.FoldedHandle(n); });
    fill(m_data, [this](int n) -> const QString & { return m_store.FoldedData(n); });

    m_builtGeneration = m_store.generation();
    m_built = true;
}

void RecordSearch::scan(const Column &column, const QString &needle, QList<qint16> &hits) const
{
    const char16_t *text = column.text.data();
    const qsizetype size = qsizetype(column.text.size());
    const char16_t *n = reinterpret_cast<const char16_t *>(needle.utf16());
    const qsizetype m = needle.size();
    const std::vector<qsizetype> &start = column.start;

    size_t record = 0;  // index into start: record number - 1
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = findFrom(text, size, from, n, m);
        if (p < 0)
            return;
        while (start[record + 1] <= p)
            ++record;
        hits.append(qint16(record + 1));
        // One hit is enough: go on with the next record.
        ++record;
        from = start[record];
    }
}

void RecordSearch::scanEachRecord(bool handles, const QString &needle, QList<qint16> &hits) const
{
    const int count = m_store.RecordCount();
    for (int n = 1; n <= count; ++n) {
        const QString &text = handles ? m_store.FoldedHandle(n) : m_store.FoldedData(n);
        if (QStringView(text).contains(needle))
            hits.append(qint16(n));
    }
}

QList<qint16> RecordSearch::find(const QString &text, Field field)
{
    QList<qint16> hits;
    if (text.isEmpty())
        return hits;
    const QString needle = foldCase(text);
    const bool plain = !needle.contains(QChar(kSeparator));
    if (plain)
        refresh();

    const auto scanField = [&](bool handles, QList<qint16> &out) {
        if (plain)
            scan(handles ? m_handles : m_data, needle, out);
        else
            scanEachRecord(handles, needle, out);
    };

    if (field != Field::Both) {
        scanField(field == Field::Handle, hits);
        return hits;
    }

    // Either field: the union of both, in record order, each record once.
    QList<qint16> inHandles, inData;
    scanField(true, inHandles);
    scanField(false, inData);
    hits.reserve(inHandles.size() + inData.size());
    qsizetype a = 0, b = 0;
    while (a < inHandles.size() || b < inData.size()) {
        if (b == inData.size() || (a < inHandles.size() && inHandles[a] < inData[b])) {
            hits.append(inHandles[a++]);
        } else {
            if (a < inHandles.size() && inHandles[a] == inData[b])
                ++a;
            hits.append(inData[b++]);
        }
    }
    return hits;
}

qint16 RecordSearch::findResultLine(const QString &line) const
{
    const QString folded = foldCase(line);
    const QStringView l(folded);
    const int count = m_store.RecordCount();
    for (int n = 1; n <= count; ++n) {
        const QString &h = m_store.FoldedHandle(n);
        const QString &d = m_store.FoldedData(n);
        if (h.size() + 2 + d.size() != l.size())
            continue;
        if (l.startsWith(h) && l.at(h.size()) == u':' && l.at(h.size() + 1) == u' '
            && l.sliced(h.size() + 2) == d)
            return qint16(n);
    }
    return 0;
}
