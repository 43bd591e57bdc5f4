// Text files' decoding: line by line, UTF-8 where a line is valid UTF-8 and
// Windows-1252 otherwise, a byte-order mark at the start skipped.
#include "platform/TextCodec.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtTest>

namespace {
// What Qt's own decoder says of bytes as UTF-8.
bool qtReadsAsUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold its
    // bytes back for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a string, so the QString must be made
    // before hasError() has anything to tell.
    const QString text = utf8.decode(bytes);
    Q_UNUSED(text);
    return !utf8.hasError();
}
}

class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9\r\n\xE2\x82\xAC\r\n")
                               << QStringLiteral("café\r\n€\r\n");
        QTest::newRow("Windows-1252") << QByteArray("caf\xE9\r\n\x80\x93\r\n")
                                      << QStringLiteral("café\r\n€“\r\n");
        // The literal is split before "ber" because a hex escape takes every hex digit that
        // follows it, and b and e are hex digits.
        QTest::newRow("one Windows-1252 line among UTF-8 lines")
            << QByteArray("caf\xC3\xA9\r\nna\xEFve\r\n\xC3\xBC"
                          "ber")
            << QStringLiteral("café\r\nnaïve\r\nüber");
        // C3 A9 within one line would be é. Here the line end comes between them, so each line
        // fails as UTF-8 by itself and each byte is read as Windows-1252: Ã and ©.
        QTest::newRow("a UTF-8 sequence cut by the line end")
            << QByteArray("\xC3\n\xA9x\n") << QStringLiteral("Ã\n©x\n");
        QTest::newRow("byte-order mark before UTF-8")
            << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9") << QStringLiteral("été");
        // The mark goes whatever the later lines hold. C4 followed by r is no UTF-8, so that line
        // alone is read as Windows-1252.
        QTest::newRow("byte-order mark before Windows-1252")
            << QByteArray("\xEF\xBB\xBF 1 \r\n\xC4rger\r\n") << QStringLiteral(" 1 \r\nÄrger\r\n");
        QTest::newRow("byte-order mark on a later line is text")
            << QByteArray("a\n\xEF\xBB\xBF"
                          "b")
            << (QStringLiteral("a\n") + QChar(0xFEFF) + u'b');
        QTest::newRow("undefined Windows-1252 bytes keep their value")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << QStringLiteral("\u0081\u008D\u008F\u0090\u009D");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextCodec::decode(bytes), text);
    }

    // Every line of a file the program writes reads back as it was, and a
    // file wholly in UTF-8 decodes as Qt decodes it whole.
    void utf8FilesReadAsQtReadsThem()
    {
        QString text;
        // Steps of 7 from 1 (1, 8, 15) miss 10 and 13, so line ends come only from the multiples
        // of 5, the first one after 15.
        for (char32_t c = 1; c < 0x3000; c += 7)
            if (!QChar::isSurrogate(c))
                text += QString::fromUcs4(&c, 1) + ((c % 5) ? QString() : QStringLiteral("\r\n"));
        const char32_t astral[] = {0x1F600, 0x10400, 0x10FFFF};
        text += QString::fromUcs4(astral, 3);
        const QByteArray bytes = text.toUtf8();
        QCOMPARE(TextCodec::decode(bytes), QString::fromUtf8(bytes));
    }

    // The validity test agrees with Qt's decoder: every sequence of one and
    // two bytes, every three-byte one that starts beyond ASCII, and many
    // random ones of four and more.
    void isUtf8AgreesWithQt()
    {
        for (int a = 0; a < 256; ++a) {
            const char one[] = {char(a)};
            QCOMPARE(TextCodec::isUtf8(QByteArrayView(one, 1)), qtReadsAsUtf8(QByteArrayView(one, 1)));
            for (int b = 0; b < 256; ++b) {
                const char two[] = {char(a), char(b)};
                QCOMPARE(TextCodec::isUtf8(QByteArrayView(two, 2)), qtReadsAsUtf8(QByteArrayView(two, 2)));
                if (a < 0xC0)
                    continue;
                // After a continuation byte (80 to BF) every third byte is tried. After any other
                // second byte the sequence is already broken, and seven samples (0, 37, up to 222)
                // do.
                for (int c = 0; c < 256; c += (b >= 0x80 && b < 0xC0) ? 1 : 37) {
                    const char three[] = {char(a), char(b), char(c)};
                    const QByteArrayView v(three, 3);
                    if (TextCodec::isUtf8(v) != qtReadsAsUtf8(v))
                        QFAIL(qPrintable(
                            QStringLiteral("disagree on %1").arg(QString::fromLatin1(v.toByteArray().toHex()))));
                }
            }
        }
        // The fixed seed gives the same sequences on every run, so a reported disagreement can be
        // reproduced.
        QRandomGenerator rng(1252);
        // Good sequences are mixed with bad ones: F4 90 starts beyond U+10FFFF, ED A0 80 would be
        // a surrogate, C0 AF is an overlong slash, 80 a lone continuation byte.
        const char *const pieces[] = {"a",
                                      "\xC3\xA9",
                                      "\xE2\x82\xAC",
                                      "\xF0\x9F\x98\x80",
                                      "\xF4\x8F\xBF\xBF",
                                      "\xF4\x90",
                                      "\xED\xA0\x80",
                                      "\xC0\xAF",
                                      "\x80",
                                      "\xEF\xBB\xBF",
                                      "\xFF",
                                      "0123456789abcdef"};
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes;
            const int parts = int(rng.bounded(12));
            for (int i = 0; i < parts; ++i) {
                // One part in four is a random byte, which can break or complete the piece before
                // it. With no parts at all the empty input is compared too.
                if (rng.bounded(4) == 0)
                    bytes += char(rng.bounded(256));
                else
                    bytes += pieces[rng.bounded(int(std::size(pieces)))];
            }
            if (TextCodec::isUtf8(bytes) != qtReadsAsUtf8(bytes))
                QFAIL(qPrintable(QStringLiteral("disagree on %1").arg(QString::fromLatin1(bytes.toHex()))));
        }
    }

    void windows1252AsUtf8()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        QByteArray utf8;
        TextCodec::appendWindows1252AsUtf8(all, utf8);
        QCOMPARE(QString::fromUtf8(utf8), TextCodec::decodeWindows1252(all));
        // The comparison before this one would also pass if both functions shared a wrong table;
        // these literals pin three bytes to known characters.
        QCOMPARE(TextCodec::decodeWindows1252("\x80\x9F\xFF"), QStringLiteral("€Ÿÿ"));
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
