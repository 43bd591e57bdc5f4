#include "store/RecordSearch.h"

#include "store/CaseFold.h"
#include "store/Kernels.h"
#include "store/RecordStore.h"
#include "store/ScanThreads.h"

#include <QStringView>

#include <atomic>
#include <cstring>
#include <vector>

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

// The blocks, as each instruction set works them out. separators() is for
// the blocks after the last place a match can start: it reads no byte past
// the block.
#if defined(BREVLO_X86)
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

#define BREVLO_AVX2 __attribute__((target("avx2")))

struct Avx2Blocks
{
    __m256i first, second, last, handleEnd, recordEnd;
    qsizetype shift;

    BREVLO_AVX2 explicit Avx2Blocks(const Needle &needle)
        : first(_mm256_set1_epi8(needle.bytes[0]))
        , second(_mm256_set1_epi8(needle.bytes[needle.size > 1]))
        , last(_mm256_set1_epi8(needle.bytes[needle.size - 1]))
        , handleEnd(_mm256_set1_epi8(SearchColumns::kHandleEnd))
        , recordEnd(_mm256_set1_epi8(SearchColumns::kRecordEnd))
        , shift(needle.size - 1)
    {
    }

    BREVLO_AVX2 static __m256i load(const char *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    BREVLO_AVX2 static quint64 bits(__m256i lo, __m256i hi)
    {
        return quint64(quint32(_mm256_movemask_epi8(lo))) | (quint64(quint32(_mm256_movemask_epi8(hi))) << 32);
    }

    template <Field F> BREVLO_AVX2 void separators(__m256i lo, __m256i hi, Masks &m) const
    {
        m.recordEnds = bits(_mm256_cmpeq_epi8(lo, recordEnd), _mm256_cmpeq_epi8(hi, recordEnd));
        if constexpr (F != Field::Both)
            m.handleEnds = bits(_mm256_cmpeq_epi8(lo, handleEnd), _mm256_cmpeq_epi8(hi, handleEnd));
    }

    template <Field F, Length L> BREVLO_AVX2 Masks block(const char *at) const
    {
        Masks m;
        const __m256i lo = load(at), hi = load(at + 32);
        __m256i cLo = _mm256_cmpeq_epi8(lo, first), cHi = _mm256_cmpeq_epi8(hi, first);
        if constexpr (L != Length::One) {
            cLo = _mm256_and_si256(cLo, _mm256_cmpeq_epi8(load(at + shift), last));
            cHi = _mm256_and_si256(cHi, _mm256_cmpeq_epi8(load(at + 32 + shift), last));
        }
        if constexpr (L >= Length::Three) {
            cLo = _mm256_and_si256(cLo, _mm256_cmpeq_epi8(load(at + 1), second));
            cHi = _mm256_and_si256(cHi, _mm256_cmpeq_epi8(load(at + 33), second));
        }
        m.candidates = bits(cLo, cHi);
        separators<F>(lo, hi, m);
        return m;
    }

    template <Field F> BREVLO_AVX2 Masks separators(const char *at) const
    {
        Masks m;
        separators<F>(load(at), load(at + 32), m);
        return m;
    }
};

#define BREVLO_AVX512 __attribute__((target("avx512f,avx512bw")))

struct Avx512Blocks
{
    __m512i first, second, last, handleEnd, recordEnd;
    qsizetype shift;

    BREVLO_AVX512 explicit Avx512Blocks(const Needle &needle)
        : first(_mm512_set1_epi8(needle.bytes[0]))
        , second(_mm512_set1_epi8(needle.bytes[needle.size > 1]))
        , last(_mm512_set1_epi8(needle.bytes[needle.size - 1]))
        , handleEnd(_mm512_set1_epi8(SearchColumns::kHandleEnd))
        , recordEnd(_mm512_set1_epi8(SearchColumns::kRecordEnd))
        , shift(needle.size - 1)
    {
    }

    template <Field F> BREVLO_AVX512 void separators(__m512i v, Masks &m) const
    {
        m.recordEnds = _mm512_cmpeq_epi8_mask(v, recordEnd);
        if constexpr (F != Field::Both)
            m.handleEnds = _mm512_cmpeq_epi8_mask(v, handleEnd);
    }

    template <Field F, Length L> BREVLO_AVX512 Masks block(const char *at) const
    {
        Masks m;
        const __m512i v = _mm512_loadu_si512(at);
        __mmask64 c = _mm512_cmpeq_epi8_mask(v, first);
        if constexpr (L != Length::One)
            c = _mm512_mask_cmpeq_epi8_mask(c, _mm512_loadu_si512(at + shift), last);
        if constexpr (L >= Length::Three)
            c = _mm512_mask_cmpeq_epi8_mask(c, _mm512_loadu_si512(at + 1), second);
        m.candidates = c;
        separators<F>(v, m);
        return m;
    }

    template <Field F> BREVLO_AVX512 Masks separators(const char *at) const
    {
        Masks m;
        separators<F>(_mm512_loadu_si512(at), m);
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
// hits play no part.
#if defined(BREVLO_X86)
struct PackByPext
{
    __attribute__((target("bmi2"))) static quint64 pack(quint64 hits, quint64 ends)
    {
        return _pext_u64(hits, ends);
    }
};
#endif

// Without pext: the first four ends, which are all a block of records of
// 16 bytes or more holds, without a branch; a loop for any more.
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
// the borrow out of the second. The borrow goes from one to the next in
// the processor's flag, where the compiler would keep it in memory.
inline void subtractBorrowing(quint64 &a0, quint64 b0, quint64 &a1, quint64 b1, unsigned char &borrow)
{
#if defined(__x86_64__)
    asm("addb $0xff, %[borrow]\n\t"  // the carry flag is set where borrow is 1
        "sbbq %[b0], %[a0]\n\t"
        "sbbq %[b1], %[a1]\n\t"
        "setc %[borrow]"
        : [a0] "+r"(a0), [a1] "+r"(a1), [borrow] "+q"(borrow)
        : [b0] "r"(b0), [b1] "r"(b1)
        : "cc");
#else
    const auto one = [&](quint64 &a, quint64 b) {
        const quint64 difference = a - b - borrow;
        borrow = a < b || (a == b && borrow);
        a = difference;
    };
    one(a0, b0);
    one(a1, b1);
#endif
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
template <class Blocks, class Pack, Field F, Length L, bool Skip>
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
        found.add(Pack::pack(sum, ends), __builtin_popcountll(ends));
    };
    // Two blocks at a time, packed into one word: each holds at most 32
    // separators of a kind, since a record takes two bytes at least.
    const auto twoSteps = [&](Masks m0, Masks m1, qsizetype k) {
        quint64 sum0 = places(m0, k);
        quint64 sum1 = places(m1, k + 1);
        subtractBorrowing(sum0, runEnds(m0), sum1, runEnds(m1), borrow);
        const quint64 ends0 = fieldEnds(m0), ends1 = fieldEnds(m1);
        const int count0 = __builtin_popcountll(ends0);
        found.add(Pack::pack(sum0, ends0) | (Pack::pack(sum1, ends1) << count0),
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

#define BREVLO_SCAN_KERNEL(Name, Attributes, Blocks, Pack)                                                       \
    struct Name                                                                                                  \
    {                                                                                                            \
        template <Field F, Length L, bool Skip = false>                                                          \
        Attributes static qint16 *run(const char *bytes, qsizetype begin, qsizetype end, int number,             \
                                      int lastNumber, const qsizetype *starts, const Needle &needle,             \
                                      qint16 *out)                                                               \
        {                                                                                                        \
            return scan<Blocks, Pack, F, L, Skip>(bytes, begin, end, number, lastNumber, starts, needle, out);   \
        }                                                                                                        \
    };

#if defined(BREVLO_X86)
BREVLO_SCAN_KERNEL(Sse2Scan, __attribute__((flatten)), Sse2Blocks, PackByBit)
BREVLO_SCAN_KERNEL(Sse2PopcntScan, __attribute__((target("popcnt"), flatten)), Sse2Blocks, PackByBit)
BREVLO_SCAN_KERNEL(Avx2Scan, __attribute__((target("avx2,popcnt"), flatten)), Avx2Blocks, PackByBit)
BREVLO_SCAN_KERNEL(Avx2PextScan, __attribute__((target("avx2,bmi,bmi2,popcnt"), flatten)), Avx2Blocks, PackByPext)
BREVLO_SCAN_KERNEL(Avx512Scan, __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt"), flatten)), Avx512Blocks,
                   PackByPext)

constexpr ScanKernel kSse2 = kernelOf<Sse2Scan>();
constexpr ScanKernel kSse2Popcnt = kernelOf<Sse2PopcntScan>();
constexpr ScanKernel kAvx2 = kernelOf<Avx2Scan>();
constexpr ScanKernel kAvx2Pext = kernelOf<Avx2PextScan>();
constexpr ScanKernel kAvx512 = kernelOf<Avx512Scan>();

std::atomic<bool> g_packBitByBit{false};

// The processors before Zen 3 that have BMI2 run pext as a slow loop of
// their own, slower than packing bit by bit.
bool pextIsFast()
{
    return __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h")
        && !g_packBitByBit.load(std::memory_order_relaxed);
}

const ScanKernel *kernelFor(Kernels::Kind kind)
{
    switch (kind) {
    case Kernels::Kind::Sse2:
        return __builtin_cpu_supports("popcnt") ? &kSse2Popcnt : &kSse2;
    case Kernels::Kind::Avx2:
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt"))
            return nullptr;
        return pextIsFast() ? &kAvx2Pext : &kAvx2;
    case Kernels::Kind::Avx512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2") ? &kAvx512 : nullptr;
    default:
        return nullptr;
    }
}

constexpr Kernels::Kind kSearchKinds[] = {Kernels::Kind::Avx512, Kernels::Kind::Avx2, Kernels::Kind::Sse2};
#else
BREVLO_SCAN_KERNEL(PlainScan, __attribute__((flatten)), PlainBlocks, PackByBit)

constexpr ScanKernel kPlain = kernelOf<PlainScan>();

const ScanKernel *kernelFor(Kernels::Kind kind)
{
    return kind == Kernels::Kind::Plain ? &kPlain : nullptr;
}

constexpr Kernels::Kind kSearchKinds[] = {Kernels::Kind::Plain};
#endif
#undef BREVLO_SCAN_KERNEL

const ScanKernel *bestKernel()
{
    for (const Kernels::Kind kind : kSearchKinds) {
        if (const ScanKernel *k = kernelFor(kind))
            return k;
    }
    return nullptr;
}

std::atomic<const ScanKernel *> g_scan{nullptr};

const ScanKernel &scanKernel()
{
    const ScanKernel *k = g_scan.load(std::memory_order_relaxed);
    if (!k) {
        k = bestKernel();
        g_scan.store(k, std::memory_order_relaxed);
    }
    return *k;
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

// Records first + 1 to last, one after the other in the columns.
struct Stretch
{
    int first;
    int last;
};

// The records of stretches (in store order, none twice) whose field holds
// the needle, as scanRecords finds them one stretch after the other; the
// stretches hold records records and bytes bytes of the columns in all.
// The scan goes in pieces of about equal bytes, cut at record boundaries,
// that the scan threads take at once; each piece writes its numbers to a
// place of its own in hits, and they are moved together after the last.
QList<qint16> scanInPieces(Field field, const SearchColumns &columns, const std::vector<Stretch> &stretches,
                           qsizetype records, qsizetype bytes, int pieces, const Needle &needle)
{
    const qsizetype *start = columns.starts();
    const auto bytesOf = [&](const Stretch &s) { return start[2 * s.last] - start[2 * s.first]; };
    // Piece i begins with record number record + 1 of stretch stretch and
    // writes from hits' entry at on; the one after the last piece begins
    // at the last stretch's end. A record longer than a piece may leave
    // the pieces after it with no record.
    struct Cut
    {
        size_t stretch;
        int record;
        qsizetype at;
    };
    std::vector<Cut> cuts(size_t(pieces) + 1);
    size_t k = 0;
    qsizetype passed = 0, recordsBefore = 0;  // the bytes and records of the stretches before k
    cuts[0] = {0, stretches.front().first, 0};
    for (int i = 1; i < pieces; ++i) {
        const qsizetype target = bytes / pieces * i + bytes % pieces * i / pieces;
        while (k + 1 < stretches.size() && passed + bytesOf(stretches[k]) <= target) {
            passed += bytesOf(stretches[k]);
            recordsBefore += stretches[k].last - stretches[k].first;
            ++k;
        }
        // In stretch k, the first record boundary at or after the target.
        const Stretch &s = stretches[k];
        const qsizetype want = start[2 * s.first] + (target - passed);
        int low = s.first, high = s.last;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (start[2 * middle] < want)
                low = middle + 1;
            else
                high = middle;
        }
        cuts[size_t(i)] = {k, low, recordsBefore + (low - s.first) + i * kSlack};
    }
    cuts[size_t(pieces)] = {stretches.size() - 1, stretches.back().last, records + pieces * kSlack};

    QList<qint16> hits(records + pieces * kSlack);
    qint16 *const out = hits.data();
    std::vector<qint16 *> ends(static_cast<size_t>(pieces));
    const auto scanPiece = [&](int i) {
        const Cut &from = cuts[size_t(i)], &to = cuts[size_t(i) + 1];
        qint16 *end = out + from.at;
        for (size_t n = from.stretch; n <= to.stretch && n < stretches.size(); ++n) {
            const int first = n == from.stretch ? from.record : stretches[n].first;
            const int last = n == to.stretch ? to.record : stretches[n].last;
            if (first < last)
                end = scanRecords(field, columns, first, last, needle, end);
        }
        ends[size_t(i)] = end;
    };
    ScanThreads::run(pieces, scanPiece);

    qint16 *joined = ends[0];
    for (size_t i = 1; i < size_t(pieces); ++i) {
        const qint16 *from = out + cuts[i].at;
        const qsizetype found = ends[i] - from;
        std::memmove(joined, from, size_t(found) * sizeof(qint16));
        joined += found;
    }
    hits.resize(joined - out);
    return hits;
}

// Whether a scan over bytes of the columns goes in pieces, and how many.
int piecesFor(qsizetype bytes)
{
    const ScanThreads::Split split = ScanThreads::split();
    return split.pieces > 1 && bytes >= split.fromBytes ? split.pieces : 1;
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
    if (const int pieces = piecesFor(columns.size()); pieces > 1)
        return scanInPieces(field, columns, std::vector<Stretch>{Stretch{0, count}}, count, columns.size(),
                            pieces, needle);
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
    // Each stretch in turn, to take(first, last).
    const auto forEachStretch = [&](auto &&take) {
        int scanned = 0;  // the records up to here are scanned
        for (qsizetype i = 0; i < total;) {
            const int first = within.at(i) - 1;
            int last = within.at(i++);
            if (first < scanned || last > count)
                continue;  // out of order, or no record: not what find gave
            while (i < total && within.at(i) > last && within.at(i) <= count
                   && start[2 * within.at(i) - 2] - start[2 * last] < kGap)
                last = within.at(i++);
            take(first, last);
            scanned = last;
        }
    };
    // The stretches lie between the first record's start and the last
    // one's end; where that is long, they may be worth scanning in pieces.
    if (piecesFor(start[2 * within.last()] - start[2 * within.first() - 2]) > 1) {
        std::vector<Stretch> stretches;
        qsizetype records = 0, bytes = 0;
        forEachStretch([&](int first, int last) {
            stretches.push_back({first, last});
            records += last - first;
            bytes += start[2 * last] - start[2 * first];
        });
        if (stretches.empty())
            return hits;
        if (const int pieces = piecesFor(bytes); pieces > 1)
            return scanInPieces(field, columns, stretches, records, bytes, pieces, needle);
    }
    // Each record is scanned once at most, so the numbers fit.
    hits.resize(count + kSlack);
    qint16 *const out = hits.data();
    qint16 *end = out;
    forEachStretch([&](int first, int last) { end = scanRecords(field, columns, first, last, needle, end); });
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

void packBitByBit(bool always)
{
#if defined(BREVLO_X86)
    g_packBitByBit.store(always, std::memory_order_relaxed);
#else
    (void)always;  // the plain kernel packs bit by bit anyway
#endif
}

bool useForSearch(Kind kind)
{
    const ScanKernel *f = kernelFor(kind);
    if (f)
        g_scan.store(f, std::memory_order_relaxed);
    return f != nullptr;
}
}
