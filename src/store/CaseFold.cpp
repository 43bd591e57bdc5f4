/*
 * Writes a case-folded copy of a UTF-8 text, taking runs of ASCII sixteen bytes at a time where
 * SSE2 is in use and decoding other letters one by one. foldUtf8 turns the text into byte pointers
 * and hands them to the kernel that foldFunction picked on its first call. Both kernels share
 * foldLetter, and the helpers move the read and write pointers on by reference. A FoldCheck, when
 * given, notes a carriage return and ends the run at invalid UTF-8.
 */
#include "store/CaseFold.h"

#include "platform/TextCodec.h"
#include "store/Kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {
// The folded forms of U+0080 to U+07FF, every two-byte letter, looked up
// instead of asked for one by one.
struct TwoByteTable
{
    // A folded letter may leave the two-byte range, as U+023A does on becoming U+2C65, but it
    // still fits char16_t.
    char16_t folded[0x800];
    TwoByteTable()
    {
        for (char32_t c = 0; c < 0x800; ++c)
            folded[c] = char16_t(foldCodePoint(c));
    }
};

const TwoByteTable &twoByteTable()
{
    static const TwoByteTable table;
    return table;
}

// Folds what lies beyond ASCII at p, one letter; false when it is not valid
// UTF-8 (only looked at with a check).
inline bool foldLetter(const unsigned char *&p, const unsigned char *end, char *&dst, FoldCheck *check)
{
    const unsigned char b = *p;
    // ASCII comes here too: from foldPlain, and from foldSse2 once fewer than 16 readable bytes
    // remain.
    if (b < 0x80) {
        if (check && b == '\r')
            check->carriageReturn = true;
        *dst++ = char((b >= 'A' && b <= 'Z') ? b + 0x20 : b);
        ++p;
        return true;
    }
    // Has to precede the decoding below, which reads up to three bytes after b without looking at
    // end.
    if (check && TextCodec::utf8SequenceLength(p, end) == 0) {
        check->utf8 = false;
        return false;
    }
    if (b < 0xE0) {
        // For C3 89, 3 << 6 gives 0xC0 and 0x09 completes U+00C9, whose table entry is U+00E9.
        const char32_t c = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
        dst = TextCodec::putUtf8(twoByteTable().folded[c], dst);
        p += 2;
    } else if (b < 0xF0) {
        const char32_t c = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        dst = TextCodec::putUtf8(foldCodePoint(c), dst);
        p += 3;
    } else {
        const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12)
            | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        dst = TextCodec::putUtf8(foldCodePoint(c), dst);
        p += 4;
    }
    return true;
}

#if defined(__SSE2__)
// Sixteen ASCII bytes at a time: A to Z get 0x20 added. A block may run
// past the text's end (up to readable); only what lies inside counts. Stops
// at the first byte beyond ASCII.
inline void foldAsciiSse2(const unsigned char *&p, const unsigned char *end, const unsigned char *readable,
                          char *&dst, FoldCheck *check)
{
    const __m128i beforeA = _mm_set1_epi8('A' - 1);
    const __m128i afterZ = _mm_set1_epi8('Z' + 1);
    const __m128i bit = _mm_set1_epi8(0x20);
    const __m128i cr = _mm_set1_epi8('\r');
    while (p < end && readable - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // The comparison is signed: bytes from 0x80 up are negative, fail the first test and are
        // stored unchanged.
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
        // Writes all 16 bytes even when fewer count; dst advances only over those kept, so the
        // next write covers the rest. The spare 64 bytes in foldedSizeBound leave room for this.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_add_epi8(v, _mm_and_si128(upper, bit)));
        const qsizetype left = end - p;
        // With 5 bytes left the mask is 0x1F, so bytes past the text set no flag. A full block is
        // handled apart because shifting by a large left would be undefined.
        const unsigned inside = left >= 16 ? 0xFFFFu : (1u << left) - 1;
        const unsigned high = unsigned(_mm_movemask_epi8(v)) & inside;
        if (check && (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))) & inside))
            check->carriageReturn = true;
        if (high != 0) {
            // The bytes before the first one beyond ASCII are done.
            const int ascii = __builtin_ctz(high);
            p += ascii;
            dst += ascii;
            return;
        }
        const qsizetype done = left >= 16 ? 16 : left;
        p += done;
        dst += done;
    }
}

char *foldSse2(const unsigned char *p, const unsigned char *end, const unsigned char *readable, char *dst,
               FoldCheck *check)
{
    while (p < end) {
        foldAsciiSse2(p, end, readable, dst, check);
        // One letter is folded here, then the block loop gets another try.
        if (p < end && !foldLetter(p, end, dst, check))
            break;
    }
    return dst;
}

#endif

char *foldPlain(const unsigned char *p, const unsigned char *end, const unsigned char *, char *dst,
                FoldCheck *check)
{
    while (p < end && foldLetter(p, end, dst, check)) { }
    return dst;
}

using FoldFunction = char *(*)(const unsigned char *, const unsigned char *, const unsigned char *, char *,
                               FoldCheck *);

FoldFunction foldFunction()
{
    static const FoldFunction fold = [] {
#if defined(__SSE2__)
        if (Kernels::inUse() == Kernels::Kind::Sse2)
            return foldSse2;
#endif
        return foldPlain;
    }();
    return fold;
}
}

namespace Kernels {
Kind inUse()
{
#if defined(__SSE2__)
    // Only the exact value "plain" selects the plain kernel; an unset variable leaves SSE2.
    static const Kind kind = qEnvironmentVariable("BREVLO_KERNELS") == QLatin1String("plain") ? Kind::Plain
                                                                                              : Kind::Sse2;
    return kind;
#else
    return Kind::Plain;
#endif
}

const char *name(Kind kind)
{
    return kind == Kind::Sse2 ? "sse2" : "plain";
}
}

char *foldUtf8(QByteArrayView text, char *dst, const char *readableEnd, FoldCheck *check)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    // Without readableEnd no byte past the text is read, so a tail under 16 bytes goes through
    // foldLetter.
    const auto *readable = readableEnd ? reinterpret_cast<const unsigned char *>(readableEnd) : end;
    return foldFunction()(p, end, readable, dst, check);
}
