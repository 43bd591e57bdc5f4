// What the search window readies for the first key once it has been drawn
// leaves the window's pixels and state exactly as they are without it,
// whatever the user does next.
#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/ResultListModel.h"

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

// Types text key by key, letters beyond ASCII included.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Lets events run until the list has been drawn and the event loop has
// come round once more: the warm-up, if any, is done.
bool drawnAndIdle(MainForm &f)
{
    struct Painted : QObject
    {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            seen = seen || event->type() == QEvent::Paint;
            return false;
        }
    } painted;
    f.List1->viewport()->installEventFilter(&painted);
    f.List1->viewport()->update();
    const bool drawn = QTest::qWaitFor([&painted] { return painted.seen; }, 5000);
    f.List1->viewport()->removeEventFilter(&painted);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return drawn;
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
    // that shows part of them, the search box focused; with the warm-up
    // done, or without one.
    std::unique_ptr<Window> open(bool warm)
    {
        auto w = std::make_unique<Window>();
        fill(w->store);
        w->form = std::make_unique<MainForm>(w->store, nullptr,
                                             warm ? MainForm::WarmUp::AfterFirstPaint : MainForm::WarmUp::None);
        MainForm &f = *w->form;
        f.Option3->setChecked(true);
        f.resize(700, 420);
        f.show();
        f.activateWindow();
        if (!QTest::qWaitForWindowActive(&f))
            QTest::qFail("the window did not become active", __FILE__, __LINE__);
        if (!drawnAndIdle(f))
            QTest::qFail("the list was not drawn", __FILE__, __LINE__);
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

    // Shown again after it was away (as after the edit window) and readied
    // again, the window's next key finds what the records are now.
    void readiedAgainWhenShownAgain()
    {
        const auto w = open(true);
        MainForm &f = *w->form;
        f.hide();
        QVERIFY(w->store.AppendRecord(QStringLiteral("Added"), QStringLiteral("elsewhere")));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(drawnAndIdle(f));
        f.Text1->setFocus();
        QTest::keyClicks(f.Text1, QStringLiteral("elsew"));
        QCOMPARE(f.resultLines()->lineCount(), 1);
        QCOMPARE(f.resultLines()->line(0), QStringLiteral("Added: elsewhere"));
    }
};

QTEST_MAIN(TestMainFormWarmUp)
#include "tst_mainform_warmup.moc"
