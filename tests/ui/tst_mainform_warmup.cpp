// What the search window readies on idle for the next key: it leaves the
// window's pixels and state exactly as they are without it, it saves the
// first key the rows that key shows, and it gives way to the user's input.
#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "ui/main/IdleWarmUp.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/ResultLineDelegate.h"
#include "ui/widgets/ResultListModel.h"
#include "ui/main/ScrollBarCache.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Records of every kind a row draws: short, cut with an ellipsis, with a
// line break, beyond ASCII, and more of them than the list shows.
void fill(RecordStore &store)
{
    for (int i = 1; i <= 400; ++i) {
        const QString n = QString::number(i);
        switch (i % 5) {
        case 0:
            store.AppendRecord(QStringLiteral("Shelf ") + n, QStringLiteral("second folder, blue cover"));
            break;
        case 1:
            store.AppendRecord(QStringLiteral("Long ") + n, QStringLiteral("the quick brown fox ").repeated(30));
            break;
        case 2:
            store.AppendRecord(QStringLiteral("Zwei ") + n, QStringLiteral("first line\nsecond line here"));
            break;
        case 3:
            store.AppendRecord(QStringLiteral("Crème ") + n, QStringLiteral("brûlée, Ångström, ελληνικά"));
            break;
        default:
            store.AppendRecord(QStringLiteral("Key ") + n, QStringLiteral("under the mat"));
            break;
        }
    }
}

// A window's state as far as a user or a screen reader can tell.
struct Seen
{
    QImage pixels;
    QString text;
    QStringList lines;
    int scroll = 0;
    int scrollMaximum = 0;
    bool barShown = false;
    int current = -1;
    bool noticeShown = false;
    bool operator==(const Seen &) const = default;
};

// Seen while the window is the active one, as the user sees it.
Seen seen(MainForm &f)
{
    Seen s;
    f.activateWindow();
    if (!QTest::qWaitForWindowActive(&f))
        qWarning("the window did not become active");
    QCoreApplication::processEvents();
    // What the window has drawn, as it went to the screen (drawing it
    // again for a grab would not show what it drew from what it kept).
    QPaintDevice *drawn = f.backingStore() ? f.backingStore()->paintDevice() : nullptr;
    if (drawn && drawn->devType() == QInternal::Image)
        s.pixels = *static_cast<QImage *>(drawn);
    else
        qWarning("the window's drawing cannot be read");
    s.text = f.Text1->text();
    for (int i = 0; i < f.resultLines()->lineCount(); ++i)
        s.lines << f.resultLines()->line(i);
    s.scroll = f.List1->verticalScrollBar()->value();
    s.scrollMaximum = f.List1->verticalScrollBar()->maximum();
    s.barShown = f.List1->verticalScrollBar()->isVisible();
    s.current = f.List1->currentIndex().row();
    s.noticeShown = f.lblNomatchesFound->isVisible();
    return s;
}

void typeKey(QWidget *w, char c)
{
    QTest::keyClick(w, c);
}

// Types text key by key, letters beyond ASCII included.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

const ResultLineDelegate &delegateOf(const MainForm &f)
{
    return *qobject_cast<const ResultLineDelegate *>(f.List1->itemDelegate());
}

// Lets events run until the warm-up has nothing left to do.
bool warmUpDone(MainForm &f)
{
    return QTest::qWaitFor([&f] { return !f.warmUp()->pending(); }, 5000);
}
}

class TestMainFormWarmUp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;  // an empty program folder: no list.dat to load

    struct Window
    {
        RecordStore store;
        std::unique_ptr<MainForm> form;
    };

    // A window over the records above, "Both" selected, shown at a size
    // that shows part of them, the search box focused; the warm-up left to
    // run or stopped before it could.
    std::unique_ptr<Window> open(bool warm)
    {
        auto w = std::make_unique<Window>();
        fill(w->store);
        w->form = std::make_unique<MainForm>(w->store);
        MainForm &f = *w->form;
        f.Option3->setChecked(true);
        f.resize(700, 420);
        f.warmUp()->setEnabled(warm);
        f.show();
        f.activateWindow();
        if (!QTest::qWaitForWindowActive(&f))
            QTest::qFail("the window did not become active", __FILE__, __LINE__);
        if (warm && !warmUpDone(f))
            QTest::qFail("the warm-up did not end", __FILE__, __LINE__);
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
    }

    // Whatever the user does next, the window looks and behaves as it does
    // without the warm-up.
    void windowAsWithout_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("option");  // 1 Handle, 2 Data, 3 Both
        QTest::newRow("first letter") << QStringLiteral("e") << 3;
        QTest::newRow("letter few records hold") << QStringLiteral("z") << 3;
        QTest::newRow("beyond ASCII") << QStringLiteral("è") << 3;
        QTest::newRow("nothing found") << QStringLiteral("#") << 3;
        QTest::newRow("typed on") << QStringLiteral("sec") << 3;
        QTest::newRow("handles only") << QStringLiteral("l") << 1;
        QTest::newRow("data only") << QStringLiteral("o") << 2;
    }
    void windowAsWithout()
    {
        QFETCH(QString, typed);
        QFETCH(int, option);
        const auto warm = open(true);
        const auto cold = open(false);
        QCOMPARE(seen(*warm->form), seen(*cold->form));
        for (MainForm *f : {warm->form.get(), cold->form.get()}) {
            QRadioButton *options[] = {f->Option1, f->Option2, f->Option3};
            options[option - 1]->setChecked(true);
            f->Text1->setFocus();
            typeText(f->Text1, typed);
        }
        const Seen a = seen(*warm->form);
        QVERIFY(!a.pixels.isNull());
        QCOMPARE(a, seen(*cold->form));
        QCOMPARE(a.text, typed);
        // And on from there: the end of the list, and the box emptied.
        for (MainForm *f : {warm->form.get(), cold->form.get()}) {
            QTest::keyClick(f->List1, Qt::Key_End);
            QTest::keyClick(f->Text1, Qt::Key_Escape);
        }
        QCOMPARE(seen(*warm->form), seen(*cold->form));
    }

    // The first letter draws the rows of the first records from what the
    // warm-up laid out, at the width that the filled list gives them, and
    // the scroll bar that comes out from the drawing made ahead.
    void firstKeyFindsItsRowsAndBar()
    {
        const auto w = open(true);
        MainForm &f = *w->form;
        const quint64 before = delegateOf(f).rowsLaidOut();
        QVERIFY(before > 0);
        auto *bar = qobject_cast<ScrollBarCache *>(f.List1->verticalScrollBar());
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        typeKey(f.Text1, 'e');
        QVERIFY(bar->isVisible());
        QTest::qWait(20);  // the pass that draws the key
        QVERIFY(bar->lastPaintFromCache());
        f.List1->viewport()->repaint();
        QCOMPARE(delegateOf(f).rowsLaidOut(), before);
    }

    // Shown again after it was away (as after the edit window), the window
    // readies the next key again, and that key finds what the records are
    // now.
    void readiedAgainWhenShownAgain()
    {
        const auto w = open(true);
        MainForm &f = *w->form;
        f.hide();
        QVERIFY(w->store.AppendRecord(QStringLiteral("Added"), QStringLiteral("elsewhere")));
        auto *delegate = qobject_cast<ResultLineDelegate *>(f.List1->itemDelegate());
        delegate->forgetRows();
        const quint64 hidden = delegate->rowsLaidOut();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(QTest::qWaitFor([&] { return delegate->rowsLaidOut() > hidden && !f.warmUp()->pending(); }));
        f.Text1->setFocus();
        QTest::keyClicks(f.Text1, QStringLiteral("elsew"));
        QCOMPARE(f.resultLines()->lineCount(), 1);
        QCOMPARE(f.resultLines()->line(0), QStringLiteral("Added: elsewhere"));
    }

    // A key typed while the warm-up still has work is handled at once, and
    // no warm-up work is done between its arrival and its handling, nor
    // after it.
    void keyWhilePendingServedFirst()
    {
        const auto w = open(false);
        MainForm &f = *w->form;
        QStringList log;
        const auto step = [&log] {
            log << QStringLiteral("step");
            return true;
        };
        f.warmUp()->setEnabled(true);
        f.warmUp()->start({step, step});
        connect(f.Text1, &QLineEdit::textChanged, this, [&log] { log << QStringLiteral("key"); });
        QVERIFY(QTest::qWaitFor([&log] { return log.size() >= 2; }));
        const qsizetype stepsBefore = log.size();
        typeKey(f.Text1, 'e');
        QCOMPARE(log.size(), stepsBefore + 1);
        QCOMPARE(log.last(), QStringLiteral("key"));
        QVERIFY(!f.warmUp()->pending());
        QTest::qWait(50);
        QCOMPARE(log.size(), stepsBefore + 1);
        QVERIFY(f.resultLines()->lineCount() > 0);
        // The window's own warm-up, stopped by the key, left it as without.
        const auto cold = open(false);
        typeKey(cold->form->Text1, 'e');
        QCOMPARE(seen(f), seen(*cold->form));
    }

    // What counts as the user acting, which ends the warm-up, and what
    // does not.
    void givesWayToInput_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ends");
        QTest::newRow("key press") << int(QEvent::KeyPress) << true;
        QTest::newRow("shortcut override") << int(QEvent::ShortcutOverride) << true;
        QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
        QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << true;
        QTest::newRow("wheel") << int(QEvent::Wheel) << true;
        QTest::newRow("input method") << int(QEvent::InputMethod) << true;
        QTest::newRow("paint") << int(QEvent::Paint) << false;
        QTest::newRow("mouse move") << int(QEvent::MouseMove) << false;
        QTest::newRow("hover") << int(QEvent::HoverMove) << false;
        QTest::newRow("timer") << int(QEvent::Timer) << false;
        QTest::newRow("resize") << int(QEvent::Resize) << false;
    }
    void givesWayToInput()
    {
        QFETCH(int, type);
        QFETCH(bool, ends);
        const QEvent event{QEvent::Type(type)};
        QCOMPARE(IdleWarmUp::isUserInput(&event), ends);
    }

    // Steps run in order, a slice each time round, until each says it is
    // done; starting again replaces what was left.
    void stepsRunInOrder()
    {
        IdleWarmUp warmUp;
        QStringList log;
        int slices = 0;
        warmUp.start({[&] {
                          log << QStringLiteral("a");
                          return ++slices < 3;
                      },
                      [&] {
                          log << QStringLiteral("b");
                          return false;
                      }});
        QVERIFY(warmUp.pending());
        QVERIFY(QTest::qWaitFor([&] { return !warmUp.pending(); }));
        QCOMPARE(log, (QStringList{"a", "a", "a", "b"}));
        log.clear();
        warmUp.start({[&] {
            log << QStringLiteral("c");
            return true;
        }});
        warmUp.start({[&] {
            log << QStringLiteral("d");
            return false;
        }});
        QVERIFY(QTest::qWaitFor([&] { return !warmUp.pending(); }));
        QCOMPARE(log, QStringList{"d"});
    }
};

QTEST_MAIN(TestMainFormWarmUp)
#include "tst_mainform_warmup.moc"
