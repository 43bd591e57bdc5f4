// The window settings file: its bytes, the free-format reader and the
// order and stopping point in which values are applied.
#include "app/WindowSettings.h"

#include <QList>
#include <QtTest>

using WindowSettings::Field;

using ReadValues = std::optional<std::array<qint32, 4>>;
Q_DECLARE_METATYPE(WindowSettings::Values)
Q_DECLARE_METATYPE(ReadValues)

namespace {
// Everything the reader hands on, in order, until it stops.
QList<qint32> readAll(const QByteArray &bytes)
{
    // The callback accepts every value, so the list ends only where the reader itself gives up.
    // Its length therefore shows the stopping point.
    QList<qint32> got;
    WindowSettings::apply(bytes, [&got](Field, qint32 v) {
        got.append(v);
        return true;
    });
    return got;
}

// These lines carry no blanks around the digit, unlike the number lines, so they can't be built
// with numberLine().
const QByteArray kReserved = "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";
}

class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void numberLine_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("line");
        // This row and the next spell out the bytes: a blank or a minus in the sign's place, the
        // digits, a blank, then CR LF.
        QTest::newRow("width 7200") << 7200.0f << QByteArray("\x20\x37\x32\x30\x30\x20\x0D\x0A");
        QTest::newRow("left -60") << -60.0f << QByteArray("\x2D\x36\x30\x20\x0D\x0A");
        QTest::newRow("zero") << 0.0f << QByteArray(" 0 \r\n");
        // Rounding -0.3 as a float gives negative zero, which must still be written with a blank
        // in the sign's place.
        QTest::newRow("small negative is no -0") << -0.3f << QByteArray(" 0 \r\n");
        QTest::newRow("fraction down") << 7200.4f << QByteArray(" 7200 \r\n");
        QTest::newRow("fraction up") << 7200.6f << QByteArray(" 7201 \r\n");
        // The value goes to the nearest whole number; cutting off the fraction would give -60.
        QTest::newRow("negative fraction") << -60.75f << QByteArray("-61 \r\n");
        // Large values keep all their digits and never turn into exponent form.
        QTest::newRow("large") << 2000000.0f << QByteArray(" 2000000 \r\n");
    }
    void numberLine()
    {
        QFETCH(float, value);
        QFETCH(QByteArray, line);
        QCOMPARE(WindowSettings::numberLine(value), line);
    }

    void formatIsTheDesignedFile()
    {
        // Number lines of 8, 8, 8 and 7 bytes (900 has three digits), then
        // ten lines of 3 bytes.
        const QByteArray bytes = WindowSettings::format(7200, 4500, 1200, 900);
        QCOMPARE(bytes.size(), 61);
        QCOMPARE(bytes, QByteArray(" 7200 \r\n 4500 \r\n 1200 \r\n 900 \r\n") + kReserved);
        QCOMPARE(bytes.count("\r\n"), 14);
    }

    void reader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<qint32>>("values");
        // The order is that of the arguments of format(): width, height, top, left.
        const QList<qint32> four{7200, 4500, 1200, 900};
        const QByteArray lines = " 7200 \r\n 4500 \r\n 1200 \r\n 900 \r\n";
        QTest::newRow("as written") << lines + kReserved << four;
        QTest::newRow("only the four lines") << lines << four;
        QTest::newRow("one line, blanks") << QByteArray("7200 4500 1200 900\r\n") << four;
        QTest::newRow("one line, commas") << QByteArray("7200,4500,1200,900") << four;
        QTest::newRow("commas and blanks") << QByteArray("  7200 , 4500,1200 ,\t900") << four;
        QTest::newRow("odd reserved lines")
            << lines + QByteArray("abc\r\n\r\n-1,x\r\nlast line without end") << four;
        QTest::newRow("what follows the fourth is ignored") << QByteArray("7200 4500 1200 900 junk 5") << four;
        QTest::newRow("lone LF line ends") << QByteArray("7200\n4500\n1200\n900\n") << four;
        // Line ends count as blanks, so empty lines between numbers are skipped. An empty field
        // between two commas, further down, is a fault instead.
        QTest::newRow("blank lines between") << QByteArray("\r\n7200\r\n\r\n 4500\r\n1200\r\n\r\n900") << four;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + lines << four;
        QTest::newRow("negative top and left") << QByteArray(" 7200 \r\n 4500 \r\n-45 \r\n-60 \r\n") + kReserved
                                               << QList<qint32>{7200, 4500, -45, -60};
        // The reader takes more than format() ever writes: 7.2E3 is 7200 and 9e2 is 900, with
        // either case of the letter.
        QTest::newRow("plus sign, exponent")
            << QByteArray("+7200 7.2E3 1200.0 9e2") << QList<qint32>{7200, 7200, 1200, 900};
        // 7200.5 goes down to 7200 and 7201.5 up to 7202, both even; -0.5 becomes 0.
        QTest::newRow("fractions round, halves to even")
            << QByteArray("7200.5 7201.5 1200.49 -0.5") << QList<qint32>{7200, 7202, 1200, 0};
        // 2147483648 doesn't fit a 32-bit int, so the lowest value is built as -2147483647 - 1.
        QTest::newRow("32-bit limits") << QByteArray("2147483647 -2147483648 0 0")
                                       << QList<qint32>{2147483647, -2147483647 - 1, 0, 0};
        // Values before the fault stay delivered, and the good 900 after it is not reached.
        QTest::newRow("fault part-way")
            << QByteArray("7200\r\n4500\r\nabc\r\n900\r\n") << QList<qint32>{7200, 4500};
        // A number must end at a separator: 4500x is rejected whole, not read as 4500.
        QTest::newRow("number run into letters") << QByteArray("7200\r\n4500x\r\n") << QList<qint32>{7200};
        QTest::newRow("too few numbers") << QByteArray("7200 4500\r\n") << QList<qint32>{7200, 4500};
        QTest::newRow("empty field between commas") << QByteArray("7200,,1200,900") << QList<qint32>{7200};
        // 3000000000 is above 2147483647 and ends the reading; it is neither wrapped nor clamped.
        QTest::newRow("beyond 32 bits") << QByteArray("7200 4500 3000000000 900") << QList<qint32>{7200, 4500};
        // The sign isn't joined to the digits across the blank, so not even 4500 comes through.
        QTest::newRow("a lone sign") << QByteArray("- 4500") << QList<qint32>{};
        QTest::newRow("empty file") << QByteArray() << QList<qint32>{};
        QTest::newRow("only blanks") << QByteArray("  \r\n \r\n") << QList<qint32>{};
    }
    void reader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<qint32>, values);
        QCOMPARE(readAll(bytes), values);
    }

    void valuesGoInOrderAndOneAtATime()
    {
        // Each value reaches the window before the next is read, in the
        // order width, height, top, left.
        QList<Field> fields;
        const int applied =
            WindowSettings::apply(WindowSettings::format(7200, 4500, 1200, 900), [&fields](Field f, qint32) {
                fields.append(f);
                return true;
            });
        // apply() returns how many values the callback accepted.
        QCOMPARE(applied, 4);
        QCOMPARE(fields, (QList<Field>{Field::Width, Field::Height, Field::Top, Field::Left}));
    }

    void aRefusedValueStopsTheReading()
    {
        // The window refuses the height: the width stays applied, and
        // nothing after the height is read or applied.
        QList<Field> fields;
        const int applied = WindowSettings::apply("7200 -5 1200 900", [&fields](Field f, qint32 v) {
            fields.append(f);
            return !(f == Field::Height && v < 0);
        });
        // The refused height was handed to the callback, so it appears in the fields, but it isn't
        // counted as applied.
        QCOMPARE(applied, 1);
        QCOMPARE(fields, (QList<Field>{Field::Width, Field::Height}));
    }

    void roundTrip_data()
    {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("top");
        QTest::addColumn<float>("left");
        QTest::newRow("designed") << 6720.0f << 3720.0f << 1170.0f << 1470.0f;
        // Neither writing nor reading limits a place to a screen; that is left to comeBack().
        QTest::newRow("off the screen") << 3015.0f << 2430.0f << -45.0f << 99990.0f;
        QTest::newRow("fractions") << 7200.5f << 4501.25f << -44.5f << 0.0f;
    }
    void roundTrip()
    {
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(float, top);
        QFETCH(float, left);
        const QByteArray first = WindowSettings::format(width, height, top, left);
        const QList<qint32> v = readAll(first);
        // A failed QCOMPARE leaves the test here, so the indexing below runs only with four
        // values.
        QCOMPARE(v.size(), 4);
        // What the reader gives back writes the very same file again.
        QCOMPARE(WindowSettings::format(v[0], v[1], v[2], v[3]), first);
        // nearbyint rounds halves to even by default, as the reader does: 7200.5 gives 7200 and
        // -44.5 gives -44.
        QCOMPARE(float(v[0]), std::nearbyint(width));
        QCOMPARE(float(v[2]), std::nearbyint(top));
    }

    // A file whose values are no whole pixels at this density: the window
    // shows each at its nearest pixel. While it still stands so, the
    // values read are written back and the file's bytes stay as they
    // were; once moved or resized by as little as a pixel, or where the
    // window could not take a value as read, it is saved where it is.
    void untouchedWritesWhatWasRead_data()
    {
        using Read = ReadValues;
        using WindowSettings::Values;
        QTest::addColumn<Read>("read");
        QTest::addColumn<Values>("shown");
        QTest::addColumn<double>("twipsPerPixel");
        QTest::addColumn<Values>("written");
        const Read odd = std::array<qint32, 4>{7207, 4500, 1000, 17000};
        // 7207 - 120 = 7087 twips: 472.47 pixels, so 472; 4500 - 690 is
        // 254 pixels exactly; 1000: 66.67, so 67; 17000: 1133.33, so 1133.
        const Values oddShown{7200, 4500, 1005, 16995};
        QTest::newRow("untouched at 96 DPI") << odd << oddShown << 15.0 << Values{7207, 4500, 1000, 17000};
        QTest::newRow("moved a pixel") << odd << Values{7200, 4500, 1005, 17010} << 15.0
                                       << Values{7200, 4500, 1005, 17010};
        QTest::newRow("one pixel higher")
            << odd << Values{7200, 4515, 1005, 16995} << 15.0 << Values{7200, 4515, 1005, 16995};
        // At 120 DPI a pixel is 12 twips: 7087 is 590.58 pixels, so 591;
        // 3810 is 317.5, so 318; 1000 is 83.33, so 83; 17000 is 1416.67.
        QTest::newRow("untouched at 120 DPI")
            << odd << Values{7212, 4506, 996, 17004} << 12.0 << Values{7207, 4500, 1000, 17000};
        // Raised to the minimum width: not what the file gave.
        QTest::newRow("below the minimum")
            << Read(std::array<qint32, 4>{2000, 2430, 1005, 16995}) << Values{3015, 2430, 1005, 16995} << 15.0
            << Values{3015, 2430, 1005, 16995};
        QTest::newRow("no values read") << Read() << oddShown << 15.0 << oddShown;
        QTest::newRow("negative place") << Read(std::array<qint32, 4>{7200, 4500, -7, -52})
                                        << Values{7200, 4500, -0.0f, -45} << 15.0 << Values{7200, 4500, -7, -52};
    }
    void untouchedWritesWhatWasRead()
    {
        using Read = ReadValues;
        QFETCH(Read, read);
        QFETCH(WindowSettings::Values, shown);
        QFETCH(double, twipsPerPixel);
        QFETCH(WindowSettings::Values, written);
        const WindowSettings::Values got = WindowSettings::valuesToWrite(read, shown, twipsPerPixel, 120, 690);
        QCOMPARE(got, written);
        if (read
            && got
                == WindowSettings::Values{float((*read)[0]), float((*read)[1]), float((*read)[2]),
                                          float((*read)[3])}) {
            // The file of those values reads back to them, byte for byte.
            const QByteArray file = WindowSettings::format(got[0], got[1], got[2], got[3]);
            const QList<qint32> again = readAll(file);
            QCOMPARE(again, (QList<qint32>{(*read)[0], (*read)[1], (*read)[2], (*read)[3]}));
        }
    }

    // Two screens side by side with a gap below the smaller one: a window
    // comes back as saved while any part of its title bar (the top 345
    // twips of it) lies on a screen. Where none does, it keeps its size
    // and moves as little as brings it onto the nearest screen.
    void comeBack_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("asDesigned");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<float>("top");
        QTest::addColumn<float>("left");
        QTest::newRow("on the first screen") << QByteArray("7200 4500 1200 900") << false << false << 0.f << 0.f;
        QTest::newRow("on the second screen")
            << QByteArray("7200 4500 1200 20000") << false << false << 0.f << 0.f;
        QTest::newRow("across both") << QByteArray("7200 4500 1200 15000") << false << false << 0.f << 0.f;
        QTest::newRow("under the small screen, on the tall one's edge")
            << QByteArray("7200 4500 12000 12001") << false << false << 0.f << 0.f;
        // The title bar runs from -344 to 1, so one twip of it shows.
        QTest::newRow("one twip of title bar on")
            << QByteArray("7200 4500 -344 900") << false << false << 0.f << 0.f;
        // The window's right edge is at -7199 + 7200 = 1.
        QTest::newRow("left edge one twip on")
            << QByteArray("7200 4500 1200 -7199") << false << false << 0.f << 0.f;
        // The tall screen is 800 twips away, the small one 3000.
        QTest::newRow("under the small screen only")
            << QByteArray("7200 4500 12000 4000") << false << true << 11700.f << 12000.f;
        // Left equals the screens' right edge, and touching doesn't count as lying on it. The new
        // left is 33600 - 7200 = 26400; top is kept.
        QTest::newRow("beyond the right")
            << QByteArray("7200 4500 1200 33600") << false << true << 1200.f << 26400.f;
        // The title bar ends exactly at 0, one twip short of the -344 row, so the visible body
        // doesn't help.
        QTest::newRow("title bar above, body on")
            << QByteArray("7200 4500 -345 900") << false << true << 0.f << 900.f;
        // The first screen is nearest, but 20000 by 12000 can't fit its 12000 by 9000, so the
        // window's top left corner goes to the screen's.
        QTest::newRow("far off, larger than the screen")
            << QByteArray("20000 12000 -5000 -30000") << false << true << 0.f << 0.f;
        QTest::newRow("too wide") << QByteArray("40000 4500 1200 900") << true << false << 0.f << 0.f;
        // A bad height decides the outcome by itself, without top and left.
        QTest::newRow("too high, place unread") << QByteArray("7200 40000") << true << false << 0.f << 0.f;
        QTest::newRow("size only") << QByteArray("7200 4500") << false << false << 0.f << 0.f;
        // Top alone is no place: with left missing, even 99999 causes no move.
        QTest::newRow("no place is no fault") << QByteArray("7200 4500 99999") << false << false << 0.f << 0.f;
        QTest::newRow("empty") << QByteArray() << false << false << 0.f << 0.f;
    }
    void comeBack()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, moved);
        // QRectF takes x, y, width and height, so the second screen spans 12000 to 33600 across
        // and 0 to 16200 down.
        const QList<QRectF> screens = {QRectF(0, 0, 12000, 9000), QRectF(12000, 0, 21600, 16200)};
        const WindowSettings::Comeback back = WindowSettings::comeBack(ini, screens, 30000);
        QTEST(back.asDesigned, "asDesigned");
        QCOMPARE(back.moved, moved);
        // Top and left count only for a moved window; the zeros in the other rows are fillers.
        if (moved) {
            QTEST(back.top, "top");
            QTEST(back.left, "left");
        }
    }
};

// The screens are passed in as plain rectangles, so the tests run without a GUI application or a
// display.
QTEST_GUILESS_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
