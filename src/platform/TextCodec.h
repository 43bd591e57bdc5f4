#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace TextCodec {
// Text files are UTF-8, decoded line by line: a line that is valid UTF-8 is
// UTF-8, any other line is taken to be Windows-1252 (files brought over from
// Windows, or a line pasted in from one), so no character is lost. A UTF-8
// byte-order mark at the start is skipped, whatever follows it.
QString decode(const QByteArray &bytes);

// One line (or any part of one): UTF-8 when it is valid UTF-8, otherwise
// Windows-1252.
QString decodeLine(QByteArrayView line);

// The length of the byte-order marks at the start of bytes (0 when none).
qsizetype byteOrderMarkSize(QByteArrayView bytes);

// True when bytes are UTF-8 that Qt's decoder reads without error: no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(QByteArrayView bytes);

// The length of the valid UTF-8 sequence of more than one byte that starts
// at p (before end), or 0 when there is none.
inline int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char b = *p;
    int more;
    // The second byte's range depends on the first: this rules out overlong
    // forms, surrogates and code points beyond U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p <= more || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i <= more; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return more + 1;
}

// Writes code point c as UTF-8 at dst and returns the end of what it wrote
// (one to four bytes).
inline char *putUtf8(char32_t c, char *dst)
{
    if (c < 0x80) {
        *dst++ = char(c);
    } else if (c < 0x800) {
        *dst++ = char(0xC0 | (c >> 6));
        *dst++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *dst++ = char(0xE0 | (c >> 12));
        *dst++ = char(0x80 | ((c >> 6) & 0x3F));
        *dst++ = char(0x80 | (c & 0x3F));
    } else {
        *dst++ = char(0xF0 | (c >> 18));
        *dst++ = char(0x80 | ((c >> 12) & 0x3F));
        *dst++ = char(0x80 | ((c >> 6) & 0x3F));
        *dst++ = char(0x80 | (c & 0x3F));
    }
    return dst;
}

// Valid UTF-8 to text. Unlike QString::fromUtf8, a byte-order mark at the
// start is kept: inside a file it is part of the text.
QString fromUtf8(QByteArrayView bytes);

// Windows-1252 to text; bytes the code page leaves undefined keep their
// value as a code point, as Windows itself maps them.
QString decodeWindows1252(QByteArrayView bytes);
// The same, appended to out as UTF-8.
void appendWindows1252AsUtf8(QByteArrayView bytes, QByteArray &out);

QByteArray encode(const QString &text);  // UTF-8, no byte-order mark
}
