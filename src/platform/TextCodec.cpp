/*
 * Converts between bytes and QString, choosing between UTF-8 and Windows-1252 for each line.
 * decode() drops the leading byte-order marks, cuts the rest at line feeds and gives each piece to
 * decodeLine(), which asks isUtf8() and then calls one of the two decoders. encode() writes UTF-8
 * only, so a Windows-1252 line changes its bytes once it is decoded and encoded again.
 */
#include "platform/TextCodec.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// 0x80–0x9F of Windows-1252; the rest of the code page equals Latin-1.
// The five bytes it leaves undefined map to the same code points.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t windows1252(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : char16_t(b);
}

constexpr char kBom[] = "\xEF\xBB\xBF";
}

namespace TextCodec {
qsizetype byteOrderMarkSize(QByteArrayView bytes)
{
    qsizetype size = 0;
    // Counts repeated marks too: two in a row give 6.
    while (bytes.sliced(size).startsWith(QByteArrayView(kBom, 3)))
        size += 3;
    return size;
}

bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        // Runs of ASCII, sixteen bytes at a time.
        while (end - p >= 16) {
            // Bit i of the mask is the top bit of byte i. A mask of 0x0008 therefore skips three
            // ASCII bytes and leaves p on the first byte that needs the sequence check.
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
            if (high != 0) {
                p += __builtin_ctz(unsigned(high));
                break;
            }
            p += 16;
        }
        // Input such as 32 ASCII bytes is used up by the loop above, and reading *p would then run
        // past the end.
        if (p == end)
            break;
#endif
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = utf8SequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString fromUtf8(QByteArrayView bytes)
{
    const qsizetype marks = byteOrderMarkSize(bytes);
    if (marks == 0)
        return QString::fromUtf8(bytes);
    // QString::fromUtf8() would drop a leading mark, so the marks are cut off and put back as
    // characters, one for every three bytes.
    return QString(marks / 3, QChar(0xFEFF)) + QString::fromUtf8(bytes.sliced(marks));
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (const char c : bytes)
        *dst++ = QChar(windows1252(static_cast<unsigned char>(c)));
    return out;
}

void appendWindows1252AsUtf8(QByteArrayView bytes, QByteArray &out)
{
    for (const char c : bytes) {
        // Three bytes are the most this code page needs: 0x80 becomes U+20AC, written as E2 82 AC.
        char utf8[4];
        out.append(utf8, putUtf8(windows1252(static_cast<unsigned char>(c)), utf8) - utf8);
    }
}

QString decodeLine(QByteArrayView line)
{
    return isUtf8(line) ? fromUtf8(line) : decodeWindows1252(line);
}

QString decode(const QByteArray &bytes)
{
    QByteArrayView rest(bytes);
    rest = rest.sliced(byteOrderMarkSize(rest));
    QString text;
    // Enough for any input, as no byte yields more than one UTF-16 unit in either encoding.
    text.reserve(rest.size());
    while (!rest.isEmpty()) {
        // Each line with its line end; the decision is made line by line.
        const void *lf = std::memchr(rest.data(), '\n', size_t(rest.size()));
        // The last line may lack a line feed and then takes all that is left. Cutting at '\n'
        // never splits a UTF-8 character, whose later bytes are all 0x80 or above.
        const qsizetype length = lf ? static_cast<const char *>(lf) - rest.data() + 1 : rest.size();
        text += decodeLine(rest.first(length));
        rest = rest.sliced(length);
    }
    return text;
}

QByteArray encode(const QString &text)
{
    return text.toUtf8();
}
}
