// A scroll bar shown from its kept drawing looks exactly as a plain
// QScrollBar drawn afresh in the same state: side by side in one window,
// set up the same, both drawn by the window and compared pixel by pixel,
// also after the state changes under a kept drawing.
#include "ui/main/ScrollBarCache.h"

#include "SideBySide.h"

#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
using Setup = std::function<void(QScrollBar &)>;

// Each bar alone in a window of its own at the same place: the style's
// gradients follow where a bar lies in its window.
struct Pair : SideBySide<QScrollBar, ScrollBarCache>
{
    explicit Pair(Qt::Orientation orientation)
        : SideBySide(orientation == Qt::Vertical ? QSize(80, 320) : QSize(320, 80), orientation)
    {
        const QSize size = orientation == Qt::Vertical ? QSize(16, 300) : QSize(300, 16);
        apply([&size](QScrollBar &b) { b.setGeometry(QRect(QPoint(4, 4), size)); });
    }

    // Side by side, apart.
    bool show() { return SideBySide::show(QPoint(500, 100)); }

    // What the window shows of a bar.
    static QImage shown(const QScrollBar &bar) { return onScreen(bar); }

    bool same() const { return shown(plain) == shown(ours); }

    // Both bars drawn by their windows again.
    void redraw()
    {
        plain.update();
        ours.update();
        QTest::qWait(5);
    }
};

void basic(QScrollBar &bar)
{
    bar.setRange(0, 1000);
    bar.setPageStep(60);
    bar.setValue(0);
}
}

class TestScrollBarCache : public QObject
{
    Q_OBJECT

private slots:
    void init() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    void looksAsDrawnAfresh_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Setup>("change");  // applied under a kept drawing
        const Setup none = [](QScrollBar &) {};
        QTest::newRow("appearing") << int(Qt::Vertical) << Setup(basic) << none;
        QTest::newRow("scrolled") << int(Qt::Vertical) << Setup([](QScrollBar &b) {
            basic(b);
            b.setValue(470);
        }) << none;
        QTest::newRow("at the end") << int(Qt::Vertical) << Setup([](QScrollBar &b) {
            basic(b);
            b.setValue(1000);
        }) << none;
        QTest::newRow("horizontal") << int(Qt::Horizontal) << Setup([](QScrollBar &b) {
            basic(b);
            b.setValue(300);
        }) << none;
        QTest::newRow("disabled") << int(Qt::Vertical) << Setup([](QScrollBar &b) {
            basic(b);
            b.setEnabled(false);
        }) << none;
        QTest::newRow("dark palette") << int(Qt::Vertical) << Setup([](QScrollBar &b) {
            basic(b);
            QPalette dark;
            dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
            dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
            dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
            dark.setColor(QPalette::WindowText, Qt::white);
            b.setPalette(dark);
        }) << none;
        // Changes the kept drawing must not hide.
        QTest::newRow("moved") << int(Qt::Vertical) << Setup(basic)
                               << Setup([](QScrollBar &b) { b.setValue(600); });
        QTest::newRow("longer range") << int(Qt::Vertical) << Setup(basic)
                                      << Setup([](QScrollBar &b) { b.setRange(0, 40); });
        QTest::newRow("another page") << int(Qt::Vertical) << Setup(basic)
                                      << Setup([](QScrollBar &b) { b.setPageStep(400); });
        QTest::newRow("disabled later")
            << int(Qt::Vertical) << Setup(basic) << Setup([](QScrollBar &b) { b.setEnabled(false); });
        QTest::newRow("palette later") << int(Qt::Vertical) << Setup(basic) << Setup([](QScrollBar &b) {
            QPalette p = b.palette();
            p.setColor(QPalette::Button, QColor(0xc0, 0x40, 0x40));
            b.setPalette(p);
        });
        QTest::newRow("resized") << int(Qt::Vertical) << Setup(basic)
                                 << Setup([](QScrollBar &b) { b.resize(b.width(), 200); });
        QTest::newRow("moved in its window")
            << int(Qt::Vertical) << Setup(basic) << Setup([](QScrollBar &b) { b.move(36, 4); });
        QTest::newRow("style later") << int(Qt::Vertical) << Setup(basic) << Setup([](QScrollBar &b) {
            QStyle *windows = QStyleFactory::create("Windows");
            windows->setParent(QCoreApplication::instance());
            b.setStyle(windows);
        });
    }

    void looksAsDrawnAfresh()
    {
        QFETCH(int, orientation);
        QFETCH(Setup, setup);
        QFETCH(Setup, change);
        Pair pair{Qt::Orientation(orientation)};
        pair.apply(setup);
        QVERIFY(pair.show());
        QTest::qWait(5);
        QVERIFY(pair.same());
        // Drawn again in the same state: from the kept drawing.
        pair.redraw();
        pair.redraw();
        QVERIFY(pair.ours.lastPaintFromCache());
        QVERIFY(pair.same());

        pair.apply(change);
        pair.redraw();
        QVERIFY(pair.same());
        pair.redraw();
        QVERIFY(pair.same());
    }

    // A look drawn ahead, before the bar ever showed it, is what the bar
    // shows when it comes to look so, exactly as drawn afresh; one that
    // differs in what shows (where the slider lies, its length, the bar's
    // size or place) is drawn afresh. It is drawn a stretch at a time, and
    // the bars here are longer than one stretch and not a whole number of
    // them.
    void drawnAhead_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("maximum");  // of the look drawn ahead
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("inWindow");
        QTest::addColumn<int>("shownMaximum");  // of the bar when it shows it
        QTest::addColumn<int>("shownValue");
        QTest::addColumn<bool>("fromCache");
        const int v = Qt::Vertical;
        const QSize size(16, 300);
        const QPoint at(4, 4);
        QTest::newRow("the same range") << v << 30000 << 60 << size << at << 30000 << 0 << true;
        QTest::newRow("another long range") << v << 30000 << 60 << size << at << 20000 << 0 << true;
        QTest::newRow("a slider of another length") << v << 30000 << 60 << size << at << 40 << 0 << false;
        QTest::newRow("scrolled") << v << 30000 << 60 << size << at << 30000 << 15000 << false;
        QTest::newRow("another size") << v << 30000 << 60 << QSize(16, 280) << at << 30000 << 0 << false;
        QTest::newRow("another place") << v << 30000 << 60 << size << QPoint(36, 4) << 30000 << 0 << false;
        QTest::newRow("horizontal") << int(Qt::Horizontal) << 30000 << 60 << size.transposed() << at << 30000 << 0
                                    << true;
    }
    void drawnAhead()
    {
        QFETCH(int, orientation);
        QFETCH(int, maximum);
        QFETCH(int, pageStep);
        QFETCH(QSize, size);
        QFETCH(QPoint, inWindow);
        QFETCH(int, shownMaximum);
        QFETCH(int, shownValue);
        QFETCH(bool, fromCache);
        Pair pair{Qt::Orientation(orientation)};
        pair.apply([](QScrollBar &b) {
            b.setRange(0, 10);
            b.setPageStep(5);
        });
        QVERIFY(pair.show());
        QTest::qWait(5);
        // More until the last stretch, over black and over white.
        int calls = 0;
        ScrollBarCache::Ahead ahead = ScrollBarCache::Ahead::More;
        while (ahead == ScrollBarCache::Ahead::More && calls < 100) {
            ahead = pair.ours.keepLookAhead(size, inWindow, 0, maximum, 1, pageStep);
            ++calls;
        }
        QCOMPARE(ahead, ScrollBarCache::Ahead::Kept);
        QVERIFY2(calls > 2, "drawn whole each way");
        pair.apply([&](QScrollBar &b) {
            b.setRange(0, shownMaximum);
            b.setPageStep(60);
            b.setValue(shownValue);
        });
        pair.redraw();
        QCOMPARE(pair.ours.lastPaintFromCache(), fromCache);
        QVERIFY(pair.same());
    }

    // A bar that goes back and forth between a few looks, as when a letter
    // is typed and taken back, shows each from what it kept, and a look it
    // has not kept afresh.
    void backAndForth()
    {
        Pair pair{Qt::Vertical};
        pair.apply(basic);
        QVERIFY(pair.show());
        const QList<int> ranges{1000, 300, 1000, 300, 1000, 50, 300, 1000, 50};
        // Shown first when the window opened: 1000 comes back at once.
        const QList<bool> fromCache{true, false, true, true, true, false, true, true, true};
        for (qsizetype i = 0; i < ranges.size(); ++i) {
            pair.apply([&](QScrollBar &b) { b.setRange(0, ranges[i]); });
            pair.redraw();
            QCOMPARE(pair.ours.lastPaintFromCache(), fromCache[i]);
            QVERIFY(pair.same());
        }
    }

    // Under the mouse, hovered or pressed, the bar is drawn afresh, and once
    // the mouse has left it looks as a bar the mouse never touched.
    void mouseOverAndPressed()
    {
        Pair pair{Qt::Vertical};
        pair.apply(basic);
        QVERIFY(pair.show());
        pair.redraw();
        pair.redraw();
        QVERIFY(pair.ours.lastPaintFromCache());

        const QPoint onSlider(12, 20);
        const QPoint away(36, 36);
        QImage after[2];
        int i = 0;
        for (QScrollBar *bar : {&pair.plain, static_cast<QScrollBar *>(&pair.ours)}) {
            QWindow *native = bar->window()->windowHandle();
            QTest::mouseMove(native, onSlider);
            QTest::qWait(20);
            pair.redraw();
            if (bar == &pair.ours)
                QVERIFY(!pair.ours.lastPaintFromCache());
            QTest::mousePress(native, Qt::LeftButton, {}, onSlider);
            pair.redraw();
            pair.redraw();
            if (bar == &pair.ours)
                QVERIFY(!pair.ours.lastPaintFromCache());
            QTest::mouseRelease(native, Qt::LeftButton, {}, onSlider);
            QTest::mouseMove(native, away);
            QTest::qWait(20);
            pair.redraw();
            pair.redraw();
            after[i] = Pair::shown(*bar);
            ++i;
        }
        QVERIFY(pair.ours.lastPaintFromCache());
        QCOMPARE(after[1], after[0]);
        QVERIFY(pair.same());
    }

    // A bar under a style sheet is never drawn from a kept drawing.
    void underAStyleSheetDrawnAfresh_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::newRow("style sheet") << Setup(
            [](QScrollBar &b) { b.setStyleSheet("QScrollBar { background: #3080c0; }"); });
    }

    void underAStyleSheetDrawnAfresh()
    {
        QFETCH(Setup, setup);
        Pair pair{Qt::Vertical};
        pair.apply(basic);
        pair.apply(setup);
        QVERIFY(pair.show());
        for (int i = 0; i < 3; ++i) {
            pair.redraw();
            QVERIFY(!pair.ours.lastPaintFromCache());
            QVERIFY(pair.same());
        }
    }
};

QTEST_MAIN(TestScrollBarCache)
#include "tst_scrollbarcache.moc"
