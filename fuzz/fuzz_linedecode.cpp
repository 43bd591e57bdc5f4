// The per-line decoder against Qt's own: a line Qt's UTF-8 decoder reads
// without error is that text (a byte-order mark kept); any other line is
// Windows-1252 by the code page's table.
#include "FuzzCheck.h"
#include "platform/TextCodec.h"

#include <QStringDecoder>

#include <cstdint>

namespace {
char16_t windows1252(unsigned char b)
{
    // 0x80 to 0x9F; the five the code page leaves undefined keep their value.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return b >= 0x80 && b <= 0x9F ? high[b - 0x80] : char16_t(b);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView line(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringDecoder qt(QStringConverter::Utf8,
                      QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    const QString byQt = qt.decode(line);
    const bool utf8 = !qt.hasError();
    FUZZ_CHECK(TextCodec::isUtf8(line) == utf8, "size %zu", size);

    QString expected;
    if (utf8) {
        expected = byQt;
    } else {
        for (const char c : line)
            expected += QChar(windows1252(static_cast<unsigned char>(c)));
    }
    FUZZ_CHECK(TextCodec::decodeLine(line) == expected, "size %zu, utf8 %d", size, int(utf8));
    if (utf8)
        FUZZ_CHECK(TextCodec::fromUtf8(line) == expected);
    else
        FUZZ_CHECK(TextCodec::decodeWindows1252(line) == expected);

    // Windows-1252 appended as UTF-8 is the same text.
    QByteArray appended("x");
    TextCodec::appendWindows1252AsUtf8(line, appended);
    FUZZ_CHECK(QString::fromUtf8(appended) == u'x' + TextCodec::decodeWindows1252(line));

    // Every valid sequence the inline check finds is one Qt reads as one
    // character.
    const auto *p = reinterpret_cast<const unsigned char *>(line.data());
    const auto *end = p + line.size();
    for (const unsigned char *q = p; q < end; ++q) {
        const int n = TextCodec::utf8SequenceLength(q, end);
        if (n == 0)
            continue;
        QStringDecoder one(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        const QString c = one.decode(QByteArrayView(reinterpret_cast<const char *>(q), n));
        FUZZ_CHECK(!one.hasError() && (c.size() == 1 || (c.size() == 2 && c.at(0).isHighSurrogate())), "at %td",
                   q - p);
    }
    return 0;
}
