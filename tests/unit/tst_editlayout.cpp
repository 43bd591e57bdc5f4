// The edit window's resize rules, on their own: outer size in, the
// controls' twips out.
#include "ui/edit/EditLayout.h"

#include <QtTest>

using EditLayout::Controls;
using EditLayout::Rect;

Q_DECLARE_METATYPE(EditLayout::Rect)

namespace {
bool operator==(const Rect &a, const Rect &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

bool sameLayout(const Controls &a, const Controls &b)
{
    return a.Frame1 == b.Frame1 && a.Option1 == b.Option1 && a.Option2 == b.Option2 && a.Option3 == b.Option3
        && a.List1 == b.List1 && a.Label1 == b.Label1 && a.Text1 == b.Text1 && a.Label2 == b.Label2
        && a.Text2 == b.Text2 && a.Command1 == b.Command1 && a.Command3 == b.Command3 && a.Command2 == b.Command2;
}
}

class TestEditLayout : public QObject
{
    Q_OBJECT

private slots:
    void designedSize()
    {
        Controls c = EditLayout::designed();
        QCOMPARE(EditLayout::resize(c, 6690, 5940), 5940.0f);
        QCOMPARE(c.List1.width, 6330.0f);
        QCOMPARE(c.List1.height, 3035.0f);
        QCOMPARE(c.Text1.width, 5610.0f);
        QCOMPARE(c.Text2.width, 5610.0f);
        QCOMPARE(c.Frame1.width, 6330.0f);
        QCOMPARE(c.Option2.left, 2677.5f);
        QCOMPARE(c.Option3.left, 5035.0f);
        QCOMPARE(c.Command3.left, 2797.5f);
        QCOMPARE(c.Command2.left, 5355.0f);
        QCOMPARE(c.Text1.top, 3855.0f);
        QCOMPARE(c.Label1.top, 3855.0f);
        QCOMPARE(c.Text2.top, 4330.0f);
        QCOMPARE(c.Label2.top, 4330.0f);
        QCOMPARE(c.Command1.top, 5045.0f);
        QCOMPARE(c.Command2.top, 5045.0f);
        QCOMPARE(c.Command3.top, 5045.0f);

        // What the rules never touch keeps its designed value.
        const Controls d = EditLayout::designed();
        QCOMPARE(c.List1.left, d.List1.left);
        QCOMPARE(c.List1.top, d.List1.top);
        QVERIFY(c.Option1 == d.Option1);
        QCOMPARE(c.Frame1.left, d.Frame1.left);
        QCOMPARE(c.Frame1.top, d.Frame1.top);
        QCOMPARE(c.Frame1.height, d.Frame1.height);
        QCOMPARE(c.Option2.top, d.Option2.top);
        QCOMPARE(c.Option3.width, d.Option3.width);
        QCOMPARE(c.Text1.left, d.Text1.left);
        QCOMPARE(c.Text2.height, d.Text2.height);
        QCOMPARE(c.Label1.width, d.Label1.width);
        QCOMPARE(c.Command1.left, d.Command1.left);
        QCOMPARE(c.Command1.width, d.Command1.width);
    }

    void minimumHeight_data()
    {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::newRow("far too low") << 6690.f << 1000.f;
        QTest::newRow("one twip too low") << 6690.f << 3269.f;
        QTest::newRow("exactly the minimum") << 6690.f << 3270.f;
        QTest::newRow("too low and wide") << 15000.f << 2000.f;
        QTest::newRow("too low and narrow") << 2000.f << 0.f;
    }
    void minimumHeight()
    {
        QFETCH(float, width);
        QFETCH(float, height);
        Controls c = EditLayout::designed();
        QCOMPARE(EditLayout::resize(c, width, height), 3270.0f);
        QCOMPARE(c.List1.height, 365.0f);
        QCOMPARE(c.Text1.top, 1185.0f);
        QCOMPARE(c.Text2.top, 1660.0f);
        QCOMPARE(c.Command1.top, 2375.0f);
        QCOMPARE(c.Command2.top, 2375.0f);
        QCOMPARE(c.Command3.top, 2375.0f);
    }

    void tallerIsLeftAlone()
    {
        Controls c = EditLayout::designed();
        QCOMPARE(EditLayout::resize(c, 6690, 3271), 3271.0f);
        QCOMPARE(c.List1.height, 366.0f);
    }

    // A width that comes out negative is not applied; the control keeps
    // the value it had and the later rules work on with it.
    void negativeWidthKeepsThePrevious()
    {
        Controls c = EditLayout::designed();
        EditLayout::resize(c, 6690, 5940);

        // The list fits, the handle box would not.
        EditLayout::resize(c, 1000, 5940);
        QCOMPARE(c.List1.width, 640.0f);
        QCOMPARE(c.Text1.width, 5610.0f);  // 640 - 840 + 120 < 0
        QCOMPARE(c.Text2.width, 5610.0f);  // copies the kept width
        QCOMPARE(c.Frame1.width, 640.0f);
        // Places may go negative: only sizes are refused.
        QCOMPARE(c.Command3.left, -47.5f);
        QCOMPARE(c.Command2.left, -335.0f);
        QCOMPARE(c.Option2.left, -167.5f);
        QCOMPARE(c.Option3.left, -655.0f);
        QCOMPARE(c.Command1.top, 5045.0f);

        // Now the list itself would be negative: it and all that follows
        // from it keep the widths of the last size that fitted.
        EditLayout::resize(c, 300, 4000);
        QCOMPARE(c.List1.width, 640.0f);
        QCOMPARE(c.Text1.width, 5610.0f);
        QCOMPARE(c.Frame1.width, 640.0f);
        QCOMPARE(c.Command3.left, -397.5f);
        QCOMPARE(c.Command2.left, -335.0f);
        QCOMPARE(c.List1.height, 1095.0f);  // the later rules still ran
        QCOMPARE(c.Command1.top, 3105.0f);

        // Widening again lays everything out as at first.
        EditLayout::resize(c, 6690, 5940);
        Controls fresh = EditLayout::designed();
        EditLayout::resize(fresh, 6690, 5940);
        QVERIFY(sameLayout(c, fresh));
    }

    // Narrowed step by step, the option frame takes the rule's width down
    // to the smallest positive one, far below its caption; a width that
    // would come out negative leaves it at the last one.
    void narrowFrame_data()
    {
        QTest::addColumn<QList<float>>("clientWidths");
        QTest::addColumn<float>("frameWidth");
        QTest::newRow("60 pixels") << QList<float>{900} << 660.f;
        QTest::newRow("20 pixels") << QList<float>{900, 300} << 60.f;
        QTest::newRow("17 pixels") << QList<float>{255} << 15.f;
        QTest::newRow("exactly nothing") << QList<float>{300, 240} << 0.f;
        QTest::newRow("then negative") << QList<float>{300, 180} << 60.f;
        QTest::newRow("negative at once") << QList<float>{100} << 6375.f;
    }
    void narrowFrame()
    {
        QFETCH(QList<float>, clientWidths);
        Controls c = EditLayout::designed();
        for (const float width : clientWidths)
            EditLayout::layoutForClient(c, width, 5535);
        QTEST(c.Frame1.width, "frameWidth");
        QCOMPARE(c.Frame1.left, 120.f);
    }

    void sameSizeSameLayout()
    {
        Controls once = EditLayout::designed();
        EditLayout::resize(once, 9000.5f, 7000.25f);
        Controls twice = once;
        EditLayout::resize(twice, 9000.5f, 7000.25f);
        QVERIFY(sameLayout(once, twice));
        QCOMPARE(once.Command3.left, 3952.75f);  // halves stay as computed
    }

    // Fed a client area, the rules see it plus the frame allowance of
    // 120 x 405 twips, and give their numbers unchanged: the designed client
    // area is the rules' 6810 x 6345, the client minimum their 3270 high.
    void clientArea_data()
    {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("listWidth");
        QTest::addColumn<float>("listHeight");
        QTest::addColumn<float>("handleTop");
        QTest::addColumn<float>("dataTop");
        QTest::addColumn<float>("buttonsTop");
        QTest::addColumn<float>("helpLeft");
        QTest::newRow("designed 6690 x 5940")
            << 6690.f << 5940.f << 6450.f << 3440.f << 4260.f << 4735.f << 5450.f << 2857.5f;
        QTest::newRow("the rules' 6690 x 5940")
            << 6570.f << 5535.f << 6330.f << 3035.f << 3855.f << 4330.f << 5045.f << 2797.5f;
        QTest::newRow("the client minimum")
            << 3000.f << 2865.f << 2760.f << 365.f << 1185.f << 1660.f << 2375.f << 1012.5f;
        QTest::newRow("halves") << 9001.f << 7000.5f << 8761.f << 4500.5f << 5320.5f << 5795.5f << 6510.5f
                                << 4013.f;
    }
    void clientArea()
    {
        QFETCH(float, width);
        QFETCH(float, height);
        Controls c = EditLayout::designed();
        EditLayout::layoutForClient(c, width, height);
        QTEST(c.List1.width, "listWidth");
        QTEST(c.List1.height, "listHeight");
        QTEST(c.Text1.top, "handleTop");
        QTEST(c.Text2.top, "dataTop");
        QTEST(c.Command1.top, "buttonsTop");
        QTEST(c.Command3.left, "helpLeft");
        QCOMPARE(c.Label1.top, c.Text1.top);
        QCOMPARE(c.Label2.top, c.Text2.top);
        QCOMPARE(c.Command2.top, c.Command1.top);
        QCOMPARE(c.Command3.top, c.Command1.top);
        // The row of buttons ends 5 twips below the client area, the
        // right edges 120 twips inside it.
        QCOMPARE(c.Command1.top + c.Command1.height, height + 5);
        QCOMPARE(c.List1.left + c.List1.width, width - 120);
        QCOMPARE(c.Command2.left + c.Command2.width, width - 120);
        QCOMPARE(c.Text1.left + c.Text1.width, width - 120);
        QCOMPARE(c.Frame1.left + c.Frame1.width, width - 120);
    }

    // The controls in pixels at 15 twips a pixel: the designed client area
    // of 446 x 396 pixels and the lowest, 191 pixels.
    void pixelsAtTheDesignedSizeAndTheMinimum_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("list");
        QTest::addColumn<QRect>("handleBox");
        QTest::addColumn<QRect>("dataBox");
        QTest::addColumn<QRect>("close");
        QTest::newRow("designed") << 446 << 396 << QRect(8, 48, 430, 229) << QRect(56, 284, 382, 25)
                                  << QRect(56, 316, 382, 41) << QRect(365, 363, 73, 33);
        QTest::newRow("lowest") << 446 << 191 << QRect(8, 48, 430, 24) << QRect(56, 79, 382, 25)
                                << QRect(56, 111, 382, 41) << QRect(365, 158, 73, 33);
    }
    void pixelsAtTheDesignedSizeAndTheMinimum()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        Controls c = EditLayout::designed();
        EditLayout::layoutForClient(c, width * 15.f, height * 15.f);
        const QSize client(width, height);
        QTEST(EditLayout::pixelRect(c.List1, client, 15), "list");
        QTEST(EditLayout::pixelRect(c.Text1, client, 15), "handleBox");
        QTEST(EditLayout::pixelRect(c.Text2, client, 15), "dataBox");
        QTEST(EditLayout::pixelRect(c.Command2, client, 15), "close");
        // The row of buttons ends at the bottom edge.
        QCOMPARE(EditLayout::pixelRect(c.Command1, client, 15).bottom() + 1, height);
        QCOMPARE(EditLayout::pixelRect(c.Command3, client, 15).bottom() + 1, height);
    }

    // A rectangle that ends less than a pixel beyond its container ends at
    // its edge; one that lies further out, or inside, is only rounded.
    void pixelRect_data()
    {
        QTest::addColumn<Rect>("twips");
        QTest::addColumn<QSize>("container");
        QTest::addColumn<double>("twipsPerPixel");
        QTest::addColumn<QRect>("pixels");
        // The row of buttons at 144 DPI: 5945 twips is 594.5 pixels, and
        // 545 + 49.5 rounds to 595.
        QTest::newRow("buttons at 10 twips a pixel")
            << Rect{120, 5450, 1095, 495} << QSize(669, 594) << 10.0 << QRect(12, 545, 110, 49);
        QTest::newRow("buttons at 7.5 twips a pixel")
            << Rect{120, 5450, 1095, 495} << QSize(892, 792) << 7.5 << QRect(16, 727, 146, 65);
        QTest::newRow("buttons at 15 twips a pixel")
            << Rect{120, 5450, 1095, 495} << QSize(446, 396) << 15.0 << QRect(8, 363, 73, 33);
        QTest::newRow("inside, rounding alone ends it beyond")
            << Rect{22.5, 0, 22.5, 15} << QSize(3, 9) << 15.0 << QRect(2, 0, 1, 1);
        QTest::newRow("right edge a fraction beyond")
            << Rect{0, 0, 1510, 15} << QSize(100, 9) << 15.0 << QRect(0, 0, 100, 1);
        QTest::newRow("a whole pixel beyond stays")
            << Rect{0, 0, 1515, 30} << QSize(100, 1) << 15.0 << QRect(0, 0, 101, 2);
        QTest::newRow("a narrow window's kept width stays")
            << Rect{840, 4260, 5610, 375} << QSize(32, 396) << 15.0 << QRect(56, 284, 374, 25);
        QTest::newRow("inside") << Rect{120, 720, 6330, 3035} << QSize(446, 396) << 15.0
                                << QRect(8, 48, 422, 202);
    }
    void pixelRect()
    {
        QFETCH(Rect, twips);
        QFETCH(QSize, container);
        QFETCH(double, twipsPerPixel);
        QTEST(EditLayout::pixelRect(twips, container, twipsPerPixel), "pixels");
    }
};

QTEST_GUILESS_MAIN(TestEditLayout)
#include "tst_editlayout.moc"
