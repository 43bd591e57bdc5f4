// The result list's view places, scrolls and steps through its lines as
// QListView does for a list of lines of one height: both views side by
// side over the same lines, asked the same things.
#include "ui/widgets/ResultListView.h"

#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QtTest>

#include <memory>

// Compares ResultListView with a plain QListView over one shared model, then checks two things on
// refill that the comparison does not reach. The comparison test gets its two views from a helper,
// puts both through the same scrolling, keys and click, and after each scroll or key compares
// scroll value, line rectangles and hit tests. Scroll position carries over from one step to the
// next, so both views must get the same calls in the same order. The refill tests swap the model's
// whole string list, one reading the view before events run, the other comparing the scroll bar's
// pixels on the window with a fresh rendering.
Q_DECLARE_METATYPE(QAbstractItemView::ScrollMode)

class TestResultListView : public QObject
{
    Q_OBJECT

    struct Pair
    {
        // Declared before the views, so it is destroyed after them and neither view outlives its
        // model.
        QStringListModel model;
        QListView plain;
        ResultListView ours;
    };

    // Owns the views between pairOf() and cleanup(); a reference from pairOf() holds only until
    // the next call or the end of the current data row.
    std::unique_ptr<Pair> m_pair;

    // Both views get the same settings and size, since any difference in these would show up later
    // as a difference in behaviour. setModel() gives each view its own selection model, so the
    // current line of one does not move the other's although they share the lines.
    Pair &pairOf(int lines, QAbstractItemView::ScrollMode mode)
    {
        m_pair = std::make_unique<Pair>();
        QStringList texts;
        for (int i = 0; i < lines; ++i)
            texts << QStringLiteral("line %1").arg(i);
        m_pair->model.setStringList(texts);
        // The cast gives both list entries one pointer type, which the braced list needs for its
        // type to be deduced.
        for (QListView *view : {&m_pair->plain, static_cast<QListView *>(&m_pair->ours)}) {
            view->setUniformItemSizes(true);
            view->setVerticalScrollMode(mode);
            view->setModel(&m_pair->model);
            view->resize(300, 203);
            view->show();
        }
        QTest::qWait(20);  // the plain view lays out on a timer
        return *m_pair;
    }

private slots:
    void cleanup() { m_pair.reset(); }

    void sameAsQListView_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QAbstractItemView::ScrollMode>("mode");
        // Two modes times four lengths give eight rows: no line at all, a single one, a few, and
        // enough to need scrolling.
        for (const auto mode : {QAbstractItemView::ScrollPerItem, QAbstractItemView::ScrollPerPixel}) {
            const char *name = mode == QAbstractItemView::ScrollPerItem ? "by line" : "by pixel";
            for (const int lines : {0, 1, 5, 300})
                QTest::newRow(qPrintable(QStringLiteral("%1 lines, %2").arg(lines).arg(name))) << lines << mode;
        }
    }

    void sameAsQListView()
    {
        QFETCH(int, lines);
        QFETCH(QAbstractItemView::ScrollMode, mode);
        Pair &p = pairOf(lines, mode);
        QListView &plain = p.plain;
        ResultListView &ours = p.ours;
        // Range, page step and viewport size come first: the place checks below use the plain
        // view's viewport for both.
        QCOMPARE(ours.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
        QCOMPARE(ours.verticalScrollBar()->pageStep(), plain.verticalScrollBar()->pageStep());
        QCOMPARE(ours.viewport()->size(), plain.viewport()->size());

        // The checks return from the lambda only, so a mismatch marks the test as failed while the
        // calling loops go on; the text in "when" tells which step it belongs to.
        const auto samePlaces = [&](const char *when) {
            QVERIFY2(ours.verticalScrollBar()->value() == plain.verticalScrollBar()->value(),
                     qPrintable(QStringLiteral("%1: scrolled to %2 instead of %3")
                                    .arg(when)
                                    .arg(ours.verticalScrollBar()->value())
                                    .arg(plain.verticalScrollBar()->value())));
            // Samples long lists: 300 lines give a step of 300 / 37 = 8, so rows 0, 8, up to 296.
            // Short lists give 0, raised to 1 so that the loop advances and every row is checked.
            for (int row = 0; row < lines; row += qMax(1, lines / 37)) {
                const QModelIndex index = p.model.index(row);
                QVERIFY2(ours.visualRect(index) == plain.visualRect(index), when);
            }
            const int width = plain.viewport()->width();
            // The points reach past the viewport on all four sides; width - 1 is its last column
            // and width the first one outside.
            for (const int x : {-1, 0, 7, width - 1, width, width + 9}) {
                for (int y = -3; y < plain.viewport()->height() + 20; y += 5) {
                    const QPoint at(x, y);
                    QVERIFY2(ours.indexAt(at) == plain.indexAt(at),
                             qPrintable(QStringLiteral("%1 at %2,%3").arg(when).arg(x).arg(y)));
                }
            }
        };
        samePlaces("at the top");

        // Scrolling to a line, with every hint, from the top and from below.
        for (const int row : {0, 3, lines / 2, lines - 2, lines - 1}) {
            // Short lists make some of these rows fall outside: with one line, 3 and lines - 2 =
            // -1 are skipped; with none, all are.
            if (row < 0 || row >= lines)
                continue;
            for (const auto hint : {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                                    QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter}) {
                plain.scrollTo(p.model.index(row), hint);
                ours.scrollTo(p.model.index(row), hint);
                samePlaces(qPrintable(QStringLiteral("scrolled to %1 with hint %2").arg(row).arg(int(hint))));
            }
        }

        // The keys that move the current line, from the lines that matter.
        for (const int from : {0, 1, lines / 2, lines - 1}) {
            for (const Qt::Key key :
                 {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End}) {
                if (from < 0 || from >= lines)
                    continue;
                // From no current line, so that both scroll to it.
                for (QListView *view : {&plain, static_cast<QListView *>(&ours)}) {
                    // NoUpdate clears the current line but leaves the selection alone; the next
                    // call then counts as a change even when the line was current before.
                    view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
                    view->setCurrentIndex(p.model.index(from));
                }
                QTest::keyClick(&plain, key);
                QTest::keyClick(&ours, key);
                QVERIFY2(ours.currentIndex() == plain.currentIndex(),
                         qPrintable(QStringLiteral("key %1 from %2: %3 instead of %4")
                                        .arg(key)
                                        .arg(from)
                                        .arg(ours.currentIndex().row())
                                        .arg(plain.currentIndex().row())));
                samePlaces(qPrintable(QStringLiteral("after key %1 from %2").arg(key).arg(from)));
            }
        }

        // A click selects the line under it, and only that one.
        if (lines > 0) {
            // The last key pressed was End, so the current line is the last one and in view. Its
            // place in the plain view serves for both, as samePlaces() has compared them.
            const QRect line = plain.visualRect(plain.currentIndex());
            QTest::mouseClick(plain.viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
            QTest::mouseClick(ours.viewport(), Qt::LeftButton, Qt::NoModifier, line.center());
            QCOMPARE(ours.selectionModel()->selectedIndexes(), plain.selectionModel()->selectedIndexes());
        }
    }

    // A refill lays the list out at once: its scroll bar and lines are
    // known before any event is handled.
    void refillIsLaidOutAtOnce()
    {
        Pair &p = pairOf(3, QAbstractItemView::ScrollPerItem);
        QStringList many;
        for (int i = 0; i < 1000; ++i)
            many << QString::number(i);
        p.model.setStringList(many);
        // No event runs between the refill and this line, so a layout left to a timer would still
        // show the range for three lines. More than 900 holds as long as fewer than 100 lines fit
        // into the view.
        QVERIFY(p.ours.verticalScrollBar()->maximum() > 900);
        QVERIFY(p.ours.visualRect(p.model.index(5)).isValid());
        QCOMPARE(p.ours.indexAt(p.ours.visualRect(p.model.index(5)).center()), p.model.index(5));
    }

    // After a refill the window shows the scroll bar as it stands now, both
    // where the refill changes how it looks and where it leaves it as it
    // was (and so need not draw it again).
    void scrollBarOnTheWindowIsUpToDate_data()
    {
        QTest::addColumn<QAbstractItemView::ScrollMode>("mode");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("atEnd");  // scrolled to the last line first
        const QAbstractItemView::ScrollMode item = QAbstractItemView::ScrollPerItem;
        const QAbstractItemView::ScrollMode pixel = QAbstractItemView::ScrollPerPixel;
        QTest::newRow("one more of thousands") << item << 3000 << 3001 << false;
        QTest::newRow("one fewer of thousands") << item << 3000 << 2999 << false;
        QTest::newRow("thousands to a few pages") << item << 3000 << 40 << false;
        QTest::newRow("a few pages to thousands") << item << 40 << 3000 << false;
        QTest::newRow("at the end, one more") << item << 3000 << 3001 << true;
        // With one line fewer the maximum drops by one, so the value set before the refill lies
        // past the new end.
        QTest::newRow("at the end, one fewer") << item << 3000 << 2999 << true;
        QTest::newRow("at the end, a few pages") << item << 3000 << 40 << true;
        QTest::newRow("by pixels, one more of thousands") << pixel << 3000 << 3001 << false;
        QTest::newRow("by pixels, at the end, one more") << pixel << 3000 << 3001 << true;
        QTest::newRow("by pixels, thousands to a few pages") << pixel << 3000 << 40 << false;
    }
    void scrollBarOnTheWindowIsUpToDate()
    {
        QFETCH(QAbstractItemView::ScrollMode, mode);
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, atEnd);
        const auto lines = [](int count) {
            QStringList texts;
            for (int i = 0; i < count; ++i)
                texts << QStringLiteral("line %1").arg(i);
            return texts;
        };
        QStringListModel model(lines(before));
        // The view is a child here, so its scroll bar is drawn as part of this window and can be
        // cut out of a grab of it.
        QWidget window;
        window.resize(300, 203);
        ResultListView view(&window);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(mode);
        view.setModel(&model);
        view.resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar *bar = view.verticalScrollBar();
        // Scrolled before the wait, so that the bar is already painted at the end when the refill
        // comes.
        if (atEnd)
            bar->setValue(bar->maximum());
        QTest::qWait(20);
        QVERIFY(bar->isVisible());

        model.setStringList(lines(after));
        QTest::qWait(20);
        QVERIFY(bar->isVisible());
        // grabWindow() takes its rectangle relative to the window, so the bar's corner is mapped
        // there first.
        const QRect place(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        const QImage shown = window.screen()
                                 ->grabWindow(window.winId(), place.x(), place.y(), place.width(), place.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        // grab() renders the bar anew from its present state, so a bar left undrawn on the window
        // after a visible change differs from it. Both images are brought to one format because
        // QImage compares unequal across formats.
        const QImage now = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), now.size());
        QVERIFY(shown == now);
    }
};

QTEST_MAIN(TestResultListView)
#include "tst_resultlistview.moc"
