#include "store/RecordSearch.h"

#include "store/CaseFold.h"
#include "store/Kernels.h"
#include "store/RecordStore.h"

#include <QStringView>

#include <atomic>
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

// Where the needle's first and last bytes both fit, for 64 places a word:
// bit i of word k stands for the place 64 k + i of the columns. Only these
// candidates are compared whole (and for a needle of one or two bytes, a
// candidate is a match).
using MaskFunction = void (*)(const char *at, qsizetype words, const Needle &needle, quint64 *out);

#if defined(BREVLO_X86)
void masksSse2(const char *at, qsizetype words, const Needle &needle, quint64 *out)
{
    const __m128i first = _mm_set1_epi8(needle.bytes[0]);
    const __m128i last = _mm_set1_epi8(needle.bytes[needle.size - 1]);
    const qsizetype shift = needle.size - 1;
    for (qsizetype k = 0; k < words; ++k, at += 64) {
        quint64 word = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * i + shift));
            word |= quint64(quint32(
                        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)))))
                << (16 * i);
        }
        out[k] = word;
    }
}

__attribute__((target("avx2"))) inline __m256i load(const char *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__attribute__((target("avx2"))) void masksAvx2(const char *at, qsizetype words, const Needle &needle,
                                               quint64 *out)
{
    const __m256i first = _mm256_set1_epi8(needle.bytes[0]);
    const __m256i last = _mm256_set1_epi8(needle.bytes[needle.size - 1]);
    const qsizetype shift = needle.size - 1;
    if (shift == 0) {
        for (qsizetype k = 0; k < words; ++k, at += 64) {
            const quint32 lo = quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load(at), first)));
            const quint32 hi = quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(load(at + 32), first)));
            out[k] = quint64(lo) | (quint64(hi) << 32);
        }
        return;
    }
    for (qsizetype k = 0; k < words; ++k, at += 64) {
        const __m256i m0 =
            _mm256_and_si256(_mm256_cmpeq_epi8(load(at), first), _mm256_cmpeq_epi8(load(at + shift), last));
        const __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(load(at + 32), first),
                                            _mm256_cmpeq_epi8(load(at + 32 + shift), last));
        out[k] = quint64(quint32(_mm256_movemask_epi8(m0))) | (quint64(quint32(_mm256_movemask_epi8(m1))) << 32);
    }
}

__attribute__((target("avx512bw"))) void masksAvx512(const char *at, qsizetype words, const Needle &needle,
                                                     quint64 *out)
{
    const __m512i first = _mm512_set1_epi8(needle.bytes[0]);
    const __m512i last = _mm512_set1_epi8(needle.bytes[needle.size - 1]);
    const qsizetype shift = needle.size - 1;
    if (shift == 0) {
        for (qsizetype k = 0; k < words; ++k, at += 64)
            out[k] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), first);
        return;
    }
    for (qsizetype k = 0; k < words; ++k, at += 64)
        out[k] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), first)
            & _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at + shift), last);
}

MaskFunction kernelFor(Kernels::Kind kind)
{
    switch (kind) {
    case Kernels::Kind::Sse2:
        return masksSse2;
    case Kernels::Kind::Avx2:
        return __builtin_cpu_supports("avx2") ? masksAvx2 : nullptr;
    case Kernels::Kind::Avx512:
        return __builtin_cpu_supports("avx512bw") ? masksAvx512 : nullptr;
    default:
        return nullptr;
    }
}

constexpr Kernels::Kind kSearchKinds[] = {Kernels::Kind::Avx512, Kernels::Kind::Avx2, Kernels::Kind::Sse2};
#else
void masksPlain(const char *at, qsizetype words, const Needle &needle, quint64 *out)
{
    const qsizetype shift = needle.size - 1;
    for (qsizetype k = 0; k < words; ++k, at += 64) {
        quint64 word = 0;
        for (int i = 0; i < 64; ++i)
            if (at[i] == needle.bytes[0] && at[i + shift] == needle.bytes[shift])
                word |= quint64(1) << i;
        out[k] = word;
    }
}

MaskFunction kernelFor(Kernels::Kind kind)
{
    return kind == Kernels::Kind::Plain ? masksPlain : nullptr;
}

constexpr Kernels::Kind kSearchKinds[] = {Kernels::Kind::Plain};
#endif

MaskFunction bestKernel()
{
    for (const Kernels::Kind kind : kSearchKinds) {
        if (const MaskFunction f = kernelFor(kind))
            return f;
    }
    return nullptr;
}

std::atomic<MaskFunction> g_masks{nullptr};

MaskFunction maskFunction()
{
    MaskFunction f = g_masks.load(std::memory_order_relaxed);
    if (!f) {
        f = bestKernel();
        g_masks.store(f, std::memory_order_relaxed);
    }
    return f;
}

// Record k + 1's field runs from start[2k + BeginAt] to the separator
// before start[2k + EndAt]; with either field, handle and data are one
// stretch, since the separator between them matches nothing. Short: a
// needle of one or two bytes, for which every candidate is a match. Writes
// the matching records' numbers to out and returns where they end.
//
// The candidate words are worked out a stretch at a time, so that no
// buffer of the columns' size is needed, and walked in order: each
// candidate is placed in its record, and after a match, or a candidate past
// the record's field, the walk goes on at the next record. No place after
// lastStart can start a match, and no load for the words up to it reaches
// past the columns' padding.
template <int BeginAt, int EndAt, bool Short>
qint16 *walk(const char *bytes, const qsizetype *start, int first, int end, const Needle &needle, qint16 *out)
{
    const qsizetype m = needle.size;
    constexpr qsizetype kStretch = 64;  // words, 4 KB of the columns
    quint64 words[kStretch];
    // Before the separator that ends record end - 1.
    const qsizetype lastStart = start[2 * end] - 1 - m;
    const qsizetype lastWordOfAll = lastStart >> 6;
    qsizetype stretch = 0, stretchEnd = 0;  // the words in words[], as word numbers
    const MaskFunction masks = maskFunction();
    const auto word = [&](qsizetype w) {
        if (w >= stretchEnd) {
            stretch = w;
            stretchEnd = w + qMin(kStretch, lastWordOfAll - w + 1);
            masks(bytes + (w << 6), stretchEnd - w, needle, words);
            // Places after lastStart lie in the padding: no candidates.
            if (stretchEnd == lastWordOfAll + 1)
                words[lastWordOfAll - w] &= ~quint64(0) >> (63 - (lastStart & 63));
        }
        return words[w - stretch];
    };

    int k = first;  // the record (from 0) the walk is in
    qsizetype pos = start[2 * k];  // where the walk goes on
    for (;;) {
        qsizetype w = pos >> 6;
        if (w > lastWordOfAll)
            break;
        quint64 bits = word(w) & (~quint64(0) << (pos & 63));
        while (!bits && ++w <= lastWordOfAll)
            bits = word(w);
        if (!bits)
            break;
        const qsizetype at = (w << 6) + __builtin_ctzll(bits);
        while (start[2 * k + 2] <= at)
            ++k;
        if constexpr (BeginAt != 0) {
            const qsizetype begin = start[2 * k + BeginAt];
            if (at < begin) {
                pos = begin;  // a candidate in the handle, when only data counts
                continue;
            }
        }
        if (at > start[2 * k + EndAt] - 1 - m) {
            pos = start[2 * k + 2];  // past what the field can hold
            ++k;
            continue;
        }
        if (Short || std::memcmp(bytes + at + 1, needle.bytes + 1, size_t(m - 2)) == 0) {
            *out++ = qint16(k + 1);
            pos = start[2 * k + 2];
            ++k;
            continue;
        }
        pos = at + 1;
    }
    return out;
}

template <int BeginAt, int EndAt>
qint16 *walkField(const char *bytes, const qsizetype *start, int first, int end, const Needle &needle,
                  qint16 *out)
{
    return needle.size <= 2 ? walk<BeginAt, EndAt, true>(bytes, start, first, end, needle, out)
                            : walk<BeginAt, EndAt, false>(bytes, start, first, end, needle, out);
}

// The walk over records first to end - 1 (from 0) in the field asked for.
qint16 *walkRecords(RecordSearch::Field field, const char *bytes, const qsizetype *start, int first, int end,
                    const Needle &needle, qint16 *out)
{
    switch (field) {
    case RecordSearch::Field::Handle:
        return walkField<0, 1>(bytes, start, first, end, needle, out);
    case RecordSearch::Field::Data:
        return walkField<1, 2>(bytes, start, first, end, needle, out);
    default:
        return walkField<0, 2>(bytes, start, first, end, needle, out);
    }
}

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
    const int count = m_store.RecordCount();
    if (count == 0)
        return hits;
    const char *bytes = columns.bytes();
    const qsizetype size = columns.size();
    if (size < needle.size)
        return hits;
    const qsizetype *start = columns.starts();
    hits.resize(count);
    qint16 *out = hits.data();
    qint16 *end = walkRecords(field, bytes, start, 0, count, needle, out);
    hits.resize(end - out);
    return hits;
}

bool RecordSearch::extends(const QString &text, const QString &shorter)
{
    // Folding goes code point by code point, so the folded text then
    // begins with the shorter one's folded form, and every record that
    // holds it holds the shorter one. A text ending in half a pair may
    // fold differently once the pair is whole.
    return !shorter.isEmpty() && text.size() > shorter.size() && text.startsWith(shorter)
        && !hasLoneSurrogate(shorter) && !hasLoneSurrogate(text);
}

QList<qint16> RecordSearch::findWithin(const QList<qint16> &within, const QString &shorter, const QString &text,
                                       Field field) const
{
    if (!extends(text, shorter))
        return find(text, field);
    QList<qint16> hits;
    const QByteArray folded = foldedUtf8(text);
    const Needle needle{folded.constData(), folded.size()};
    const SearchColumns &columns = m_store.columns();
    if (within.isEmpty() || columns.size() < needle.size)
        return hits;
    // Not records of this store as it is; or most of its records, for
    // which one walk over all of them, skipping nothing, costs less than
    // starting a walk at every gap.
    if (within.first() < 1 || within.last() > m_store.RecordCount() || within.size() > m_store.RecordCount() / 2)
        return find(text, field);
    const char *bytes = columns.bytes();
    const qsizetype *start = columns.starts();
    hits.resize(within.size());
    qint16 *const out = hits.data();
    qint16 *end = out;
    // Records that follow each other lie one after the other in the
    // columns: each run of them is one walk, which skips what lies between.
    const qsizetype total = within.size();
    for (qsizetype i = 0; i < total;) {
        qsizetype j = i + 1;
        while (j < total && within.at(j) == within.at(j - 1) + 1)
            ++j;
        end = walkRecords(field, bytes, start, within.at(i) - 1, within.at(j - 1), needle, end);
        i = j;
    }
    hits.resize(end - out);
    return hits;
}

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
        if (l.startsWith(h) && l.at(h.size()) == ':' && l.at(h.size() + 1) == ' ' && l.sliced(h.size() + 2) == d)
            return qint16(n);
    }
    return 0;
}

namespace Kernels {
QList<Kind> searchKernels()
{
    QList<Kind> kinds;
    for (const Kind kind : kSearchKinds) {
        if (kernelFor(kind))
            kinds.append(kind);
    }
    return kinds;
}

bool useForSearch(Kind kind)
{
    const MaskFunction f = kernelFor(kind);
    if (f)
        g_masks.store(f, std::memory_order_relaxed);
    return f != nullptr;
}
}
