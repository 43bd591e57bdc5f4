// The clipboard keeper's Latin-1 form of the text (the STRING target, and
// TEXT where it holds the whole text).
#include "SelectionServer.h"

#include <QtTest>

// Runs utf8ToLatin1 over rows of UTF-8 input, each with the Latin-1 bytes and the flag expected
// back. latin1_data fills the table and latin1 runs once per row. A character beyond Latin-1 or a
// malformed sequence must come out as one question mark, with the flag false.
class TestSelectionText : public QObject
{
    Q_OBJECT

private slots:
    void latin1_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("latin1");
        QTest::addColumn<bool>("exact");
        QTest::newRow("ASCII") << QByteArray("Tom, 42\n") << QByteArray("Tom, 42\n") << true;
        QTest::newRow("empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("Latin-1 letters") << QByteArray("Stra\xc3\x9f"
                                                       "e \xc3\xb6\xc3\xbf")
                                         << QByteArray("Stra\xdf"
                                                       "e \xf6\xff")
                                         << true;
        // The literal is split because the hex escape would otherwise take the b as a further
        // digit.
        QTest::newRow("beyond Latin-1") << QByteArray("a\xe2\x82\xac"
                                                      "b")
                                        << QByteArray("a?b") << false;
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80!") << QByteArray("?!") << false;
        // Decoded leniently, these two bytes would give 'A' (1 * 64 + 1 = 65).
        QTest::newRow("overlong") << QByteArray("\xc1\x81") << QByteArray("?") << false;
        QTest::newRow("cut short") << QByteArray("ab\xc3") << QByteArray("ab?") << false;
        QTest::newRow("stray continuation") << QByteArray("\x80x") << QByteArray("?x") << false;
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3) << true;
    }
    void latin1()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, latin1);
        QFETCH(bool, exact);
        // Starts as the opposite of the expected value, so a call that never sets the flag fails.
        bool all = !exact;
        const std::string out = utf8ToLatin1(utf8.toStdString(), &all);
        QCOMPARE(QByteArray::fromStdString(out), latin1);
        QCOMPARE(all, exact);
    }
};

QTEST_APPLESS_MAIN(TestSelectionText)
#include "tst_selectiontext.moc"
