// The main window's resize arithmetic, from its outer size in twips.
#include "ui/main/MainFormResize.h"

#include <QtTest>

// Checks the arithmetic that turns a window size into the sizes and positions of the controls,
// with no window open. layout takes the outer size and raises it to a minimum of 3015 x 2430
// before it derives the rest; layoutForClient takes the client area and must give what layout
// gives for the matching outer size. The tables hold sample sizes with their results, and a
// separate test makes sure that a change of height leaves the widths alone and the other way
// round. The values are floats, and halves are kept, not rounded.
class TestMainFormResize : public QObject
{
    Q_OBJECT

private slots:
    // In these rows the list and frame are W - 360 wide, the list H - 2120 high and the text box W
    // - 1200 wide. Both sits at W - 1315, while Data and the notice move at half the speed: (W -
    // 1095) / 2 and (W - 1695) / 2. For 6735 that gives 2820 and 2520.
    void layout_data()
    {
        QTest::addColumn<float>("W");
        QTest::addColumn<float>("H");
        QTest::addColumn<float>("windowWidth");
        QTest::addColumn<float>("windowHeight");
        QTest::addColumn<float>("listWidth");
        QTest::addColumn<float>("listHeight");
        QTest::addColumn<float>("textWidth");
        QTest::addColumn<float>("noticeLeft");
        QTest::addColumn<float>("frameWidth");
        QTest::addColumn<float>("bothLeft");
        QTest::addColumn<float>("dataLeft");
        // W H | window W H | list w h | text w | notice left | frame w | Both | Data
        QTest::newRow("the minimum") << 3015.f << 2430.f << 3015.f << 2430.f << 2655.f << 310.f << 1815.f << 660.f
                                     << 2655.f << 1700.f << 960.f;
        QTest::newRow("dragged below it") << 2000.f << 1000.f << 3015.f << 2430.f << 2655.f << 310.f << 1815.f
                                          << 660.f << 2655.f << 1700.f << 960.f;
        // Width and height are held to their minimum separately: 3014 becomes 3015, while the
        // height of 5000 stays and gives a list of 2880.
        QTest::newRow("only too narrow") << 3014.f << 5000.f << 3015.f << 5000.f << 2655.f << 2880.f << 1815.f
                                         << 660.f << 2655.f << 1700.f << 960.f;
        QTest::newRow("6735 wide") << 6735.f << 2430.f << 6735.f << 2430.f << 6375.f << 310.f << 5535.f << 2520.f
                                   << 6375.f << 5420.f << 2820.f;
        // One twip above the minimum, the halved positions end in .5. Whole-number arithmetic
        // would lose that and fail here.
        QTest::newRow("3016 wide keeps its halves") << 3016.f << 2431.f << 3016.f << 2431.f << 2656.f << 311.f
                                                    << 1816.f << 660.5f << 2656.f << 1701.f << 960.5f;
    }
    void layout()
    {
        QFETCH(float, W);
        QFETCH(float, H);
        const MainFormResize::Layout l = MainFormResize::layout(W, H);
        QTEST(l.windowWidth, "windowWidth");
        QTEST(l.windowHeight, "windowHeight");
        QTEST(l.List1Width, "listWidth");
        QTEST(l.List1Height, "listHeight");
        QTEST(l.Text1Width, "textWidth");
        QTEST(l.lblNomatchesFoundLeft, "noticeLeft");
        // The notice keeps its top at every size, so it has no column of its own.
        QCOMPARE(l.lblNomatchesFoundTop, 1420.f);
        QTEST(l.Frame1Width, "frameWidth");
        QTEST(l.Option3Left, "bothLeft");
        QTEST(l.Option2Left, "dataLeft");
    }

    void heightAndWidthAreIndependent()
    {
        // Both heights and both widths lie above the minimum. Below it the size would be held, and
        // the list would not grow by the full 1000.
        const MainFormResize::Layout base = MainFormResize::layout(6735, 4000);
        const MainFormResize::Layout taller = MainFormResize::layout(6735, 5000);
        QCOMPARE(taller.List1Height, base.List1Height + 1000);
        QCOMPARE(taller.List1Width, base.List1Width);
        QCOMPARE(taller.Text1Width, base.Text1Width);
        QCOMPARE(taller.lblNomatchesFoundLeft, base.lblNomatchesFoundLeft);
        QCOMPARE(taller.Option2Left, base.Option2Left);
        QCOMPARE(taller.Option3Left, base.Option3Left);

        const MainFormResize::Layout wider = MainFormResize::layout(8000, 4000);
        QCOMPARE(wider.List1Height, base.List1Height);
        QCOMPARE(wider.lblNomatchesFoundTop, base.lblNomatchesFoundTop);
        QVERIFY(wider.List1Width > base.List1Width);
    }

    // Fed the client area below the menu bar, the rules see it plus the
    // frame allowance of 120 x 690 twips: the designed client area gives the
    // rules' 6810 x 3750, and the client minimum the rules' minimum. Every
    // control then keeps its designed distance from the client area's edges.
    void clientArea_data()
    {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("W");
        QTest::addColumn<float>("H");
        QTest::newRow("designed 6690 x 3060") << 6690.f << 3060.f << 6810.f << 3750.f;
        QTest::newRow("the client minimum") << 2895.f << 1740.f << 3015.f << 2430.f;
        // .5 and .25 have exact binary forms, so adding 120 and 690 brings in no rounding error.
        QTest::newRow("halves") << 5000.5f << 4000.25f << 5120.5f << 4690.25f;
    }
    void clientArea()
    {
        QFETCH(float, width);
        QFETCH(float, height);
        QFETCH(float, W);
        QFETCH(float, H);
        const MainFormResize::Layout l = MainFormResize::layoutForClient(width, height);
        // The expected values come from layout itself, which the first table checks against fixed
        // numbers, so a fault in the shared rules shows up there and one in the frame allowance
        // here.
        const MainFormResize::Layout rules = MainFormResize::layout(W, H);
        QCOMPARE(l.windowWidth, W);
        QCOMPARE(l.windowHeight, H);
        QCOMPARE(l.List1Width, rules.List1Width);
        QCOMPARE(l.List1Height, rules.List1Height);
        QCOMPARE(l.Option2Left, rules.Option2Left);
        // At the designed width of 6690 the list is 6810 - 360 = 6450 wide, and its right edge
        // must be at 6570, 120 short of the client area's. This holds from the client minimum up;
        // below it the controls stop shrinking with the window.
        QCOMPARE(MainFormResize::List1Left + l.List1Width, width - 120);
        QCOMPARE(MainFormResize::Text1Left + l.Text1Width, width - 120);
        QCOMPARE(MainFormResize::Frame1Left + l.Frame1Width, width - 120);
        QCOMPARE(MainFormResize::List1Top + l.List1Height, height - 110);
    }
};

// Plain float arithmetic needs no display, so the test runs with a core application alone.
QTEST_GUILESS_MAIN(TestMainFormResize)
#include "tst_mainformresize.moc"
