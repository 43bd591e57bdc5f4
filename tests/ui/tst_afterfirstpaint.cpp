// Work that waits for a window's first drawing: it runs once, after the
// pass that drew the window, and never for a window that is not drawn.
#include "app/AfterFirstPaint.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {
// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
}

class TestAfterFirstPaint : public QObject
{
    Q_OBJECT

private slots:
    void runsOnceAfterTheFirstDrawing()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("Search for"), &window);
        layout->addWidget(label);
        PaintCounter labelPaints;
        label->installEventFilter(&labelPaints);

        int runs = 0;
        int labelPaintsWhenRun = -1;
        AfterFirstPaint::run(&window, [&] {
            ++runs;
            labelPaintsWhenRun = labelPaints.paints;
        });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);  // nothing drawn yet

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        // The whole pass went first, the window's children with it.
        QVERIFY(labelPaintsWhenRun >= 1);

        window.update();
        label->repaint();
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void anotherWindowsDrawingDoesNotCount()
    {
        QWidget watched;
        QWidget other;
        int runs = 0;
        AfterFirstPaint::run(&watched, [&] { ++runs; });
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.repaint();
        QTest::qWait(50);
        QCOMPARE(runs, 0);

        watched.show();
        QTRY_COMPARE(runs, 1);
    }

    void nothingRunsForAWindowThatIsGone()
    {
        int runs = 0;
        {
            QWidget window;
            AfterFirstPaint::run(&window, [&] { ++runs; });
        }
        QWidget later;
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QTest::qWait(50);
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_afterfirstpaint.moc"
