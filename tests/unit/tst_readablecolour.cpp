// The contrast arithmetic behind the notice's and the link's blue.
#include "platform/ReadableColour.h"

#include <QtTest>

class TestReadableColour : public QObject
{
    Q_OBJECT

private slots:
    // Known ratios: black on white is 21, a colour on itself 1, and the
    // order of the two does not matter.
    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
        QTest::newRow("white on black") << QColor(255, 255, 255) << QColor(0, 0, 0) << 21.0;
        QTest::newRow("the same") << QColor(61, 61, 61) << QColor(61, 61, 61) << 1.0;
        QTest::newRow("pure blue on white") << QColor(0, 0, 255) << QColor(255, 255, 255) << 8.592;
        QTest::newRow("grey 767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(255, 255, 255) << 4.54;
        // qt6ct's dark scheme: the notice's base and the about box's window.
        QTest::newRow("pure blue on 3d3d3d") << QColor(0, 0, 255) << QColor(0x3d, 0x3d, 0x3d) << 1.26;
    }
    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(ReadableColour::contrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(ReadableColour::contrastRatio(a, b))));
    }

    // Pure blue stays where it reads; elsewhere the blue nearest to it of
    // the same hue that reaches 4.5, lighter on a dark background, darker
    // on a light one that blue does not reach.
    void readableOn_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<bool>("lighter");
        QTest::newRow("white") << QColor(255, 255, 255) << true << false;
        QTest::newRow("light grey window") << QColor(239, 239, 239) << true << false;
        QTest::newRow("qt6ct darker base") << QColor(0x3d, 0x3d, 0x3d) << false << true;
        QTest::newRow("qt6ct darker window") << QColor(0x22, 0x20, 0x20) << false << true;
        QTest::newRow("black") << QColor(0, 0, 0) << false << true;
        QTest::newRow("navy") << QColor(0, 0, 64) << false << true;
        QTest::newRow("mid grey") << QColor(150, 150, 150) << false << false;
    }
    void readableOn()
    {
        QFETCH(QColor, background);
        QFETCH(bool, unchanged);
        QFETCH(bool, lighter);
        const QColor blue(0, 0, 255);
        const QColor got = ReadableColour::readableOn(blue, background);
        const double ratio = ReadableColour::contrastRatio(got, background);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 gives %2").arg(got.name()).arg(ratio)));
        if (unchanged) {
            QCOMPARE(got, blue);
            return;
        }
        QVERIFY(got != blue);
        // The same hue: red and green move together, the blue channel
        // is the largest.
        QCOMPARE(got.red(), got.green());
        QCOMPARE(got.hsvHue(), 240);
        if (lighter) {
            QCOMPARE(got.blue(), 255);
            // The least change that reads: one step less is not enough.
            const QColor less(got.red() - 1, got.green() - 1, 255);
            QVERIFY(ReadableColour::contrastRatio(less, background) < 4.5);
        } else {
            QCOMPARE(got.red(), 0);
            const QColor less(0, 0, got.blue() + 1);
            QVERIFY(ReadableColour::contrastRatio(less, background) < 4.5);
        }
    }

    // Where no colour of that hue reaches the minimum, the best there is.
    void unreachable()
    {
        QCOMPARE(ReadableColour::readableOn(QColor(0, 0, 255), QColor(32, 32, 32), 18.0), QColor(255, 255, 255));
        QCOMPARE(ReadableColour::readableOn(QColor(0, 0, 255), QColor(200, 200, 200), 15.0), QColor(0, 0, 0));
    }
};

QTEST_APPLESS_MAIN(TestReadableColour)
#include "tst_readablecolour.moc"
