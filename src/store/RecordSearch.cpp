#include "store/RecordSearch.h"

#include "store/CaseFold.h"
#include "store/RecordStore.h"

#include <QStringView>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BREVLO_X86 1
#endif

namespace {
// A needle of m bytes (m >= 1) in a text, both of them folded UTF-8.
struct Needle
{
    const char *bytes;
    qsizetype size;
};

bool restMatches(const char *at, const Needle &needle)
{
    // The first and last bytes are known to match already.
    return needle.size <= 2 || std::memcmp(at + 1, needle.bytes + 1, size_t(needle.size - 2)) == 0;
}

#if defined(BREVLO_X86)
// Whether needle occurs in [p, end). Blocks of places are tested at once: a
// place is a candidate when the needle's first and last bytes both fit, and
// only candidates are compared whole. Loads may reach up to a block past
// end, which the columns' padding allows; places past the last start are
// masked off.
bool containsSse2(const char *p, const char *end, const Needle &needle)
{
    const char *lastStart = end - needle.size;
    const __m128i first = _mm_set1_epi8(needle.bytes[0]);
    const __m128i last = _mm_set1_epi8(needle.bytes[needle.size - 1]);
    for (; p <= lastStart; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + needle.size - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        if (lastStart - p < 15)
            mask &= (2u << (lastStart - p)) - 1;
        while (mask) {
            const char *at = p + __builtin_ctz(mask);
            if (restMatches(at, needle))
                return true;
            mask &= mask - 1;
        }
    }
    return false;
}

__attribute__((target("avx2"))) bool containsAvx2(const char *p, const char *end, const Needle &needle)
{
    const char *lastStart = end - needle.size;
    const __m256i first = _mm256_set1_epi8(needle.bytes[0]);
    const __m256i last = _mm256_set1_epi8(needle.bytes[needle.size - 1]);
    for (; p <= lastStart; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + needle.size - 1));
        quint32 mask = quint32(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        if (lastStart - p < 31)
            mask &= quint32((2ull << (lastStart - p)) - 1);
        while (mask) {
            const char *at = p + __builtin_ctz(mask);
            if (restMatches(at, needle))
                return true;
            mask &= mask - 1;
        }
    }
    return false;
}

using ContainsFunction = bool (*)(const char *, const char *, const Needle &);

ContainsFunction containsFunction()
{
    static const ContainsFunction chosen = __builtin_cpu_supports("avx2") ? containsAvx2 : containsSse2;
    return chosen;
}
#else
bool containsPlain(const char *p, const char *end, const Needle &needle)
{
    const char *lastStart = end - needle.size;
    for (; p <= lastStart; ++p)
        if (*p == needle.bytes[0] && std::memcmp(p, needle.bytes, size_t(needle.size)) == 0)
            return true;
    return false;
}

using ContainsFunction = bool (*)(const char *, const char *, const Needle &);

ContainsFunction containsFunction()
{
    return containsPlain;
}
#endif

// A search text holding half of a surrogate pair has no UTF-8 form; it can
// still match inside a text, as one half of a pair there.
bool hasLoneSurrogate(const QString &text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

QByteArray foldedUtf8(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray folded(foldedSizeBound(utf8.size()), Qt::Uninitialized);
    folded.truncate(foldUtf8(utf8, folded.data()) - folded.constData());
    return folded;
}
}

RecordSearch::RecordSearch(const RecordStore &store)
    : m_store(store)
{
}

QList<qint16> RecordSearch::find(const QString &text, Field field) const
{
    QList<qint16> hits;
    if (text.isEmpty())
        return hits;
    if (hasLoneSurrogate(text))
        return findEachRecord(text, field);

    const QByteArray folded = foldedUtf8(text);
    const Needle needle{folded.constData(), folded.size()};
    const SearchColumns &columns = m_store.columns();
    const char *bytes = columns.bytes();
    const int count = m_store.RecordCount();
    const ContainsFunction contains = containsFunction();
    // Each record's part of the columns is tested on its own and at most
    // once; with either field, handle and data are one stretch, since the
    // separator between them matches nothing.
    for (int n = 1; n <= count; ++n) {
        qsizetype begin, end;
        switch (field) {
        case Field::Handle:
            begin = columns.handleBegin(n);
            end = columns.handleEnd(n);
            break;
        case Field::Data:
            begin = columns.dataBegin(n);
            end = columns.dataEnd(n);
            break;
        default:
            begin = columns.handleBegin(n);
            end = columns.dataEnd(n);
            break;
        }
        if (end - begin >= needle.size && contains(bytes + begin, bytes + end, needle))
            hits.append(qint16(n));
    }
    return hits;
}

// The slow way, for search texts that the columns cannot hold: every text
// folded as a whole and tested.
QList<qint16> RecordSearch::findEachRecord(const QString &text, Field field) const
{
    QList<qint16> hits;
    const QString needle = foldCase(text);
    const int count = m_store.RecordCount();
    for (int n = 1; n <= count; ++n) {
        const bool found = (field != Field::Data && foldCase(m_store.HandleText(n)).contains(needle))
            || (field != Field::Handle && foldCase(m_store.DataText(n)).contains(needle));
        if (found)
            hits.append(qint16(n));
    }
    return hits;
}

qint16 RecordSearch::findResultLine(const QString &line) const
{
    if (hasLoneSurrogate(line))
        return 0;  // no record's line holds one: every text is stored as UTF-8
    const QByteArray folded = foldedUtf8(line);
    const QByteArrayView l(folded);
    const SearchColumns &columns = m_store.columns();
    const int count = m_store.RecordCount();
    for (int n = 1; n <= count; ++n) {
        const QByteArrayView h = columns.foldedHandle(n);
        const QByteArrayView d = columns.foldedData(n);
        if (h.size() + 2 + d.size() != l.size())
            continue;
        if (l.startsWith(h) && l.at(h.size()) == ':' && l.at(h.size() + 1) == ' '
            && l.sliced(h.size() + 2) == d)
            return qint16(n);
    }
    return 0;
}
