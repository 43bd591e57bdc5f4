#include "store/RecordSearch.h"

#include "store/CaseFold.h"
#include "store/Kernels.h"
#include "store/RecordStore.h"

#include <QStringView>

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {
// A needle of m bytes (m >= 1) in a text, both of them folded UTF-8.
struct Needle
{
    const char *bytes;
    qsizetype size;
};

// What one block of 64 bytes of the columns holds: bit i stands for the
// byte 64 k + i of block k.
struct Masks
{
    quint64 candidates = 0;  // where the needle's first, last (and second) bytes all fit
    quint64 handleEnds = 0;  // the separators that end a handle
    quint64 recordEnds = 0;  // the separators that end a record's data
};

using Field = RecordSearch::Field;

// How the needle is matched: a candidate of a needle of up to three bytes
// has each of them in place (from Three on, the second byte is compared
// too) and is a match; a longer one's candidates are compared whole.
enum class Length { One, Two, Three, Long };

constexpr Length lengthOf(qsizetype size)
{
    return size <= 3 ? Length(size - 1) : Length::Long;
}

// The blocks, as each kernel works them out. separators() is for the
// blocks after the last place a match can start: it reads no byte past the
// block.
#if defined(__SSE2__)
struct Sse2Blocks
{
    __m128i first, second, last, handleEnd, recordEnd;
    qsizetype shift;

    explicit Sse2Blocks(const Needle &needle)
        : first(_mm_set1_epi8(needle.bytes[0]))
        , second(_mm_set1_epi8(needle.bytes[needle.size > 1]))
        , last(_mm_set1_epi8(needle.bytes[needle.size - 1]))
        , handleEnd(_mm_set1_epi8(SearchColumns::kHandleEnd))
        , recordEnd(_mm_set1_epi8(SearchColumns::kRecordEnd))
        , shift(needle.size - 1)
    {
    }

    static __m128i load(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static quint64 bits(__m128i v, int i) { return quint64(quint32(_mm_movemask_epi8(v))) << (16 * i); }

    template <Field F> void separators(__m128i v, int i, Masks &m) const
    {
        m.recordEnds |= bits(_mm_cmpeq_epi8(v, recordEnd), i);
        if constexpr (F != Field::Both)
            m.handleEnds |= bits(_mm_cmpeq_epi8(v, handleEnd), i);
    }

    template <Field F, Length L> Masks block(const char *at) const
    {
        Masks m;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = load(at + 16 * i);
            __m128i c = _mm_cmpeq_epi8(v, first);
            if constexpr (L != Length::One)
                c = _mm_and_si128(c, _mm_cmpeq_epi8(load(at + 16 * i + shift), last));
            if constexpr (L >= Length::Three)
                c = _mm_and_si128(c, _mm_cmpeq_epi8(load(at + 16 * i + 1), second));
            m.candidates |= bits(c, i);
            separators<F>(v, i, m);
        }
        return m;
    }

    template <Field F> Masks separators(const char *at) const
    {
        Masks m;
        for (int i = 0; i < 4; ++i)
            separators<F>(load(at + 16 * i), i, m);
        return m;
    }
};

#endif

// One byte at a time, where no vector instructions are at hand.
struct PlainBlocks
{
    const Needle &needle;

    explicit PlainBlocks(const Needle &n)
        : needle(n)
    {
    }

    template <Field F, Length L> Masks block(const char *at) const
    {
        Masks m = separators<F>(at);
        const qsizetype shift = needle.size - 1;
        for (int i = 0; i < 64; ++i) {
            if (at[i] == needle.bytes[0] && (L == Length::One || at[i + shift] == needle.bytes[shift])
                && (L < Length::Three || at[i + 1] == needle.bytes[1]))
                m.candidates |= quint64(1) << i;
        }
        return m;
    }

    template <Field F> Masks separators(const char *at) const
    {
        Masks m;
        for (int i = 0; i < 64; ++i) {
            if (at[i] == SearchColumns::kRecordEnd)
                m.recordEnds |= quint64(1) << i;
            else if (F != Field::Both && at[i] == SearchColumns::kHandleEnd)
                m.handleEnds |= quint64(1) << i;
        }
        return m;
    }
};

// The bits of hits at the places of ends' bits, packed together from bit
// 0: bit j is hits' bit at ends' j-th bit from the lowest. Other bits of
// hits play no part. The first four ends, which are all a block of records
// of 16 bytes or more holds, go without a branch; a loop takes any more.
struct PackByBit
{
    static quint64 pack(quint64 hits, quint64 ends)
    {
        quint64 packed = 0;
        for (int j = 0; j < 4; ++j) {
            const quint64 lowest = ends & (0 - ends);
            packed |= quint64((hits & lowest) != 0) << j;
            ends ^= lowest;
        }
        for (quint64 bit = quint64(1) << 4; ends; bit <<= 1) {
            const quint64 lowest = ends & (0 - ends);
            if (hits & lowest)
                packed |= bit;
            ends ^= lowest;
        }
        return packed;
    }
};

// For each byte, the places of its bits, lowest first.
struct BitPlaces
{
    quint8 at[256][8];

    constexpr BitPlaces()
        : at()
    {
        for (int byte = 0; byte < 256; ++byte) {
            int n = 0;
            for (int i = 0; i < 8; ++i) {
                if (byte & (1 << i))
                    at[byte][n++] = quint8(i);
            }
        }
    }
};

constexpr BitPlaces kBitPlaces;

// Room that the writing of record numbers may use behind the last number
// it keeps.
constexpr qsizetype kSlack = 8;

// The records found, one bit a record in store order, turned into record
// numbers 64 records at a time.
struct FoundRecords
{
    int number;  // the record that the next word's bit 0 stands for
    qint16 *out;
    quint64 word = 0;
    int filled = 0;  // bits of word in use, below 64

    // The next count records, bit j of found for the j-th (found holds no
    // bit from count on).
    void add(quint64 found, int count)
    {
        const int before = filled;
        word |= found << before;
        filled += count;
        if (filled >= 64) {
            write(word);
            filled -= 64;
            word = (found >> 1) >> (63 - before);  // what did not fit
        }
    }

    // The last word, which holds fewer than 64 records: in a narrowing,
    // which scans many short stretches, mostly one or two.
    qint16 *finish()
    {
        for (quint64 bits = word; bits; bits &= bits - 1)
            *out++ = qint16(number + __builtin_ctzll(bits));
        return out;
    }

    // Eight numbers a byte are written whatever the byte holds, and out
    // moves on by as many as it has bits: no branch for each record.
    void write(quint64 bits)
    {
        if (bits == ~quint64(0)) {
            for (int i = 0; i < 64; ++i)
                out[i] = qint16(number + i);
            out += 64;
        } else if (bits) {
            for (int j = 0; j < 8; ++j) {
                const unsigned byte = unsigned(bits >> (8 * j)) & 0xFF;
                for (int i = 0; i < 8; ++i)
                    out[i] = qint16(number + 8 * j + kBitPlaces.at[byte][i]);
                out += __builtin_popcount(byte);
            }
        }
        number += 64;
    }
};

// The bits up to and including bit i.
constexpr quint64 upTo(qsizetype i)
{
    return ~quint64(0) >> (63 - i);
}

// Of a longer needle's candidates in the block at at, the places where the
// whole needle stands. Once a text is seen to hold it, its other candidates
// are not compared: that text is found already, however often it holds it.
inline quint64 compareWhole(const char *at, quint64 candidates, quint64 runEnds, const Needle &needle,
                            bool &inMatchedText)
{
    if (inMatchedText) {
        if (!runEnds)
            return 0;
        candidates &= 0 - (runEnds & (0 - runEnds));
        inMatchedText = false;
    }
    quint64 places = 0;
    // The first two bytes and the last are in place already.
    const size_t middle = size_t(needle.size - 3);
    while (candidates) {
        const int i = __builtin_ctzll(candidates);
        if (std::memcmp(at + i + 2, needle.bytes + 2, middle) == 0) {
            places |= quint64(1) << i;
            const quint64 later = runEnds & ~((quint64(2) << i) - 1);
            if (!later) {
                inMatchedText = true;
                break;
            }
            candidates &= 0 - (later & (0 - later));
        } else {
            candidates &= candidates - 1;
        }
    }
    return places;
}

// a0 - b0 - borrow, then a1 - b1 - the borrow out of that, in place, and
// the borrow out of the second.
inline void subtractBorrowing(quint64 &a0, quint64 b0, quint64 &a1, quint64 b1, unsigned char &borrow)
{
    const auto one = [&](quint64 &a, quint64 b) {
        quint64 difference;
        const bool under = __builtin_sub_overflow(a, b, &difference);
        const bool underAgain = __builtin_sub_overflow(difference, quint64(borrow), &a);
        borrow = under || underAgain;
    };
    one(a0, b0);
    one(a1, b1);
}

inline void subtractBorrowing(quint64 &a, quint64 b, unsigned char &borrow)
{
    quint64 none = 0;
    subtractBorrowing(a, b, none, 0, borrow);
}

// The records of the columns' bytes begin to end (a record's first byte
// and the byte after a record's last) whose field holds the needle; the
// first of them is record number. Writes their numbers to out, with
// kSlack of room behind them, and returns where they end.
//
// One pass over the blocks finds the needle's places (a longer needle's
// candidates compared whole) and the separators; which texts hold a place
// falls out of an addition, without a loop over the places: the bytes
// inside texts are runs of ones, and adding a place's bit to its run
// carries through the run's ones into the separator that ends it, and no
// further. The carry goes on into the next block, for a text that crosses
// it. Of the separators that end a field the search looks at, those that
// got a carry are the records found, in order; counting every such
// separator numbers them.
//
// Loads for a block whose places can start a match reach at most the
// needle's size - 1 bytes behind it, and such a block lies before the last
// text's end: within the columns' padding. Bytes after end (and so the
// padding) add neither places nor separators.
//
// Skip (with both fields only): once the text that goes on past a block is
// known to hold the needle, the blocks up to its record's end are not
// read. For long records that saves reading most of each one, and the
// records coming up are asked for from memory ahead of the scan, since a
// scan that jumps leaves the processor's own read-ahead behind. starts
// are the columns' starts; record lastNumber ends at end.
template <class Blocks, Field F, Length L, bool Skip>
qint16 *scan(const char *bytes, qsizetype begin, qsizetype end, int number, int lastNumber,
             const qsizetype *starts, const Needle &needle, qint16 *out)
{
    static_assert(!Skip || F == Field::Both);
    // A match ends before the separator at end - 1.
    const qsizetype lastStart = end - 1 - needle.size;
    if (lastStart < begin)
        return out;
    const Blocks blocks(needle);
    FoundRecords found{number, out};
    // The sum is worked out as places - separators - borrow, the same
    // bits: ~separators is -separators - 1, and the borrow is 1 where the
    // carry is 0.
    unsigned char borrow = 1;
    bool inMatchedText = false;  // a longer needle: the text that crosses into the block holds it
    // With either field, handle and data are one run: the search asks
    // whether the record holds the needle at all.
    const auto runEnds = [](Masks m) { return F == Field::Both ? m.recordEnds : m.recordEnds | m.handleEnds; };
    const auto fieldEnds = [](Masks m) { return F == Field::Handle ? m.handleEnds : m.recordEnds; };
    const auto places = [&](Masks m, qsizetype k) {
        if constexpr (L == Length::Long)
            return compareWhole(bytes + (k << 6), m.candidates, runEnds(m), needle, inMatchedText);
        return m.candidates;
    };
    const auto step = [&](Masks m, qsizetype k) {
        quint64 sum = places(m, k);
        subtractBorrowing(sum, runEnds(m), borrow);
        const quint64 ends = fieldEnds(m);
        found.add(PackByBit::pack(sum, ends), __builtin_popcountll(ends));
    };
    // Two blocks at a time, packed into one word: each holds at most 32
    // separators of a kind, since a record takes two bytes at least.
    const auto twoSteps = [&](Masks m0, Masks m1, qsizetype k) {
        quint64 sum0 = places(m0, k);
        quint64 sum1 = places(m1, k + 1);
        subtractBorrowing(sum0, runEnds(m0), sum1, runEnds(m1), borrow);
        const quint64 ends0 = fieldEnds(m0), ends1 = fieldEnds(m1);
        const int count0 = __builtin_popcountll(ends0);
        found.add(PackByBit::pack(sum0, ends0) | (PackByBit::pack(sum1, ends1) << count0),
                  count0 + __builtin_popcountll(ends1));
    };

    // The block after k goes on in a text that holds the needle: the block
    // that ends its record, when that lies further on than next, and next
    // otherwise.
    constexpr int kAhead = 32;  // records asked for ahead of the scan
    constexpr qsizetype kMostBlocks = 16;
    qsizetype depth = 2 << 3;
    const auto skipFrom = [&](qsizetype next) {
        if (borrow)
            return next;
        // No record's end since bit 0 of the word being filled: the
        // record going on is the next to be numbered.
        const int record = found.number + found.filled;
        const qsizetype to = (starts[2 * record] - 1) >> 6;
        if (to <= next)
            return next;
        // How far into a record the needle is found, on average over the
        // last records, in blocks (times 8).
        const qsizetype into = next - (starts[2 * record - 2] >> 6);
        depth += qMin<qsizetype>(into, kMostBlocks) - (depth >> 3);
        if (record + kAhead <= lastNumber) {
            // As many of its first blocks as a record needed of late,
            // and the block its end lies in.
            const char *ahead = bytes + starts[2 * (record + kAhead) - 2];
            for (qsizetype line = 0, lines = (depth >> 3) + 1; line < lines; ++line)
                __builtin_prefetch(ahead + 64 * line);
            __builtin_prefetch(bytes + starts[2 * (record + kAhead)] - 1);
        }
        return to;
    };

    const qsizetype firstBlock = begin >> 6, lastCandidates = lastStart >> 6, lastBlock = (end - 1) >> 6;
    // The first block, the last one with places, and those after it, with
    // what lies outside taken away.
    const auto edge = [&](qsizetype k) {
        const char *at = bytes + (k << 6);
        Masks m = k <= lastCandidates ? blocks.template block<F, L>(at) : blocks.template separators<F>(at);
        if (k == lastCandidates)
            m.candidates &= upTo(lastStart & 63);
        if (k == lastBlock) {
            m.handleEnds &= upTo((end - 1) & 63);
            m.recordEnds &= upTo((end - 1) & 63);
        }
        if (k == firstBlock) {
            const quint64 from = ~quint64(0) << (begin & 63);
            m.candidates &= from;
            m.handleEnds &= from;
            m.recordEnds &= from;
        }
        step(m, k);
    };
    edge(firstBlock);
    qsizetype k = firstBlock + 1;
    if constexpr (Skip) {
        // A block skipped holds no record's end, and the carry into the
        // one that holds it stays as it was.
        k = skipFrom(k);
        while (k + 1 < lastCandidates) {
            const char *at = bytes + (k << 6);
            twoSteps(blocks.template block<F, L>(at), blocks.template block<F, L>(at + 64), k);
            k = skipFrom(k + 2);
        }
        while (k < lastCandidates) {
            step(blocks.template block<F, L>(bytes + (k << 6)), k);
            k = skipFrom(k + 1);
        }
    } else {
        // Four blocks a turn: over short records, where the loop's own
        // count and test are a good part of a block's work, a tenth faster.
        for (; k + 3 < lastCandidates; k += 4) {
            const char *at = bytes + (k << 6);
            twoSteps(blocks.template block<F, L>(at), blocks.template block<F, L>(at + 64), k);
            twoSteps(blocks.template block<F, L>(at + 128), blocks.template block<F, L>(at + 192), k + 2);
        }
        for (; k + 1 < lastCandidates; k += 2) {
            const char *at = bytes + (k << 6);
            twoSteps(blocks.template block<F, L>(at), blocks.template block<F, L>(at + 64), k);
        }
        for (; k < lastCandidates; ++k)
            step(blocks.template block<F, L>(bytes + (k << 6)), k);
    }
    for (; k <= lastBlock; ++k)
        edge(k);
    return found.finish();
}

// A kernel: the scan for each field and kind of needle, each one function
// with the loop and its blocks inlined, built for the kernel's instruction
// set.
using ScanFunction = qint16 *(*)(const char *bytes, qsizetype begin, qsizetype end, int number, int lastNumber,
                                 const qsizetype *starts, const Needle &needle, qint16 *out);

struct ScanKernel
{
    ScanFunction of[3][4];  // by Field, then by Length
    ScanFunction skipping[4];  // both fields, by Length

    qint16 *operator()(Field field, bool skip, const char *bytes, qsizetype begin, qsizetype end, int number,
                       int lastNumber, const qsizetype *starts, const Needle &needle, qint16 *out) const
    {
        const int length = int(lengthOf(needle.size));
        const ScanFunction f = skip && field == Field::Both ? skipping[length] : of[int(field)][length];
        return f(bytes, begin, end, number, lastNumber, starts, needle, out);
    }
};

static_assert(int(Field::Handle) == 0 && int(Field::Data) == 1 && int(Field::Both) == 2);

template <class Scan> constexpr ScanKernel kernelOf()
{
    return {
        {{&Scan::template run<Field::Handle, Length::One>, &Scan::template run<Field::Handle, Length::Two>,
          &Scan::template run<Field::Handle, Length::Three>, &Scan::template run<Field::Handle, Length::Long>},
         {&Scan::template run<Field::Data, Length::One>, &Scan::template run<Field::Data, Length::Two>,
          &Scan::template run<Field::Data, Length::Three>, &Scan::template run<Field::Data, Length::Long>},
         {&Scan::template run<Field::Both, Length::One>, &Scan::template run<Field::Both, Length::Two>,
          &Scan::template run<Field::Both, Length::Three>, &Scan::template run<Field::Both, Length::Long>}},
        {&Scan::template run<Field::Both, Length::One, true>, &Scan::template run<Field::Both, Length::Two, true>,
         &Scan::template run<Field::Both, Length::Three, true>,
         &Scan::template run<Field::Both, Length::Long, true>}};
}

#define BREVLO_SCAN_KERNEL(Name, Attributes, Blocks)                                                             \
    struct Name                                                                                                  \
    {                                                                                                            \
        template <Field F, Length L, bool Skip = false>                                                          \
        Attributes static qint16 *run(const char *bytes, qsizetype begin, qsizetype end, int number,             \
                                      int lastNumber, const qsizetype *starts, const Needle &needle,             \
                                      qint16 *out)                                                               \
        {                                                                                                        \
            return scan<Blocks, F, L, Skip>(bytes, begin, end, number, lastNumber, starts, needle, out);         \
        }                                                                                                        \
    };

#if defined(__SSE2__)
BREVLO_SCAN_KERNEL(Sse2Scan, __attribute__((flatten)), Sse2Blocks)
constexpr ScanKernel kSse2 = kernelOf<Sse2Scan>();
#endif
BREVLO_SCAN_KERNEL(PlainScan, __attribute__((flatten)), PlainBlocks)
constexpr ScanKernel kPlain = kernelOf<PlainScan>();
#undef BREVLO_SCAN_KERNEL

const ScanKernel &scanKernel()
{
    static const ScanKernel *const kernel = [] {
#if defined(__SSE2__)
        if (Kernels::inUse() == Kernels::Kind::Sse2)
            return &kSse2;
#endif
        return &kPlain;
    }();
    return *kernel;
}

// The records first + 1 to end whose field holds the needle, written to out.
qint16 *scanRecords(Field field, const SearchColumns &columns, int first, int end, const Needle &needle,
                    qint16 *out)
{
    const qsizetype *start = columns.starts();
    const qsizetype begin = start[2 * first], stop = start[2 * end];
    // Below this, a record mostly lies in a block or two, and a jump to
    // its end costs more than reading on.
    constexpr qsizetype kLongRecord = 512;
    const bool skip = stop - begin >= kLongRecord * (end - first);
    return scanKernel()(field, skip, columns.bytes(), begin, stop, first + 1, end, start, needle, out);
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
    if (count == 0 || columns.size() < needle.size)
        return hits;
    hits.resize(count + kSlack);
    qint16 *out = hits.data();
    qint16 *end = scanRecords(field, columns, 0, count, needle, out);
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
    // Not records of this store as it is; or more than a quarter of its
    // records, for which one scan over all of them, skipping nothing,
    // costs less than going through them to find the gaps.
    if (within.first() < 1 || within.last() > m_store.RecordCount() || within.size() > m_store.RecordCount() / 4)
        return find(text, field);
    // Records that follow each other lie one after the other in the
    // columns, and so do records with little between them: each stretch
    // of them is one scan. Scanning what lies between costs less than
    // starting anew below kGap bytes, and finds nothing there: a record
    // that does not hold shorter does not hold text.
    constexpr qsizetype kGap = 1024;
    const qsizetype *start = columns.starts();
    const qsizetype total = within.size();
    const int count = m_store.RecordCount();
    // Each record is scanned once at most, so the numbers fit.
    hits.resize(count + kSlack);
    qint16 *const out = hits.data();
    qint16 *end = out;
    int scanned = 0;  // the records up to here are scanned
    for (qsizetype i = 0; i < total;) {
        const int first = within.at(i) - 1;
        int last = within.at(i++);
        if (first < scanned || last > count)
            continue;  // out of order, or no record: not what find gave
        while (i < total && within.at(i) > last && within.at(i) <= count
               && start[2 * within.at(i) - 2] - start[2 * last] < kGap)
            last = within.at(i++);
        end = scanRecords(field, columns, first, last, needle, end);
        scanned = last;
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
