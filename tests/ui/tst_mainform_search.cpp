// The search window on real widgets: typing runs the search, the options
// rerun it, the notice follows the list, and selecting a result line puts
// that record's data on the clipboard.
#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/ResultListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {
const QString kUntouched = QStringLiteral("(clipboard untouched)");

// Types text key by key, letters beyond ASCII included.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}
}

class TestMainFormSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;  // an empty program folder: no list.dat to load
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<MainForm> m_form;

    // A fresh store with the given records (handle, data, handle, data, ...)
    // and a window over it, shown and active, the search box focused.
    MainForm &open(const QStringList &records)
    {
        m_form.reset();
        m_store = std::make_unique<RecordStore>();
        for (qsizetype i = 0; i + 1 < records.size(); i += 2)
            m_store->AppendRecord(records.at(i), records.at(i + 1));
        m_form = std::make_unique<MainForm>(*m_store);
        m_form->show();
        m_form->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form.get()))
            QTest::qFail("the window did not become active", __FILE__, __LINE__);
        if (!m_form->Text1->hasFocus())
            QTest::qFail("the search box does not have the focus", __FILE__, __LINE__);
        return *m_form;
    }

    static QStringList lines(const MainForm &f)
    {
        QStringList out;
        for (int i = 0; i < f.resultLines()->lineCount(); ++i)
            out << f.resultLines()->line(i);
        return out;
    }

    static void clickLine(MainForm &f, int row)
    {
        const QRect r = f.List1->visualRect(f.resultLines()->index(row));
        QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    static int selectedRow(const MainForm &f)
    {
        const QModelIndexList rows = f.List1->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    static QRadioButton *optionButton(MainForm &f, int n)
    {
        return n == 1 ? f.Option1 : n == 2 ? f.Option2 : f.Option3;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
    }

    void cleanup()
    {
        m_form.reset();
        m_store.reset();
    }

    void startup()
    {
        RecordStore store;
        store.AppendRecord(QStringLiteral("Anna"), QStringLiteral("x"));
        MainForm form(store);
        QCOMPARE(form.SearchTyping, qint16(0));
        QVERIFY(form.Option1->isChecked());
        QVERIFY(form.Text1->text().isEmpty());
        QCOMPARE(form.resultLines()->lineCount(), 0);
        QVERIFY(form.lblNomatchesFound->isHidden());
        QCOMPARE(form.List1->model(), form.resultLines());
    }

    void typing_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("notice");

        const QStringList abc{"Anna", "x", "Bank", "y", "cat", "z"};
        QTest::newRow("handles") << abc << 1 << "an" << QStringList{"Anna: x", "Bank: y"} << false;
        QTest::newRow("data, text only in handles") << abc << 2 << "an" << QStringList{} << true;
        QTest::newRow("both, listed once")
            << QStringList{"banana", "banana", "x", "y"} << 3 << "ban" << QStringList{"banana: banana"} << false;
        QTest::newRow("a blank") << QStringList{"a b", "1", "ab", "2 3", "c d", "4"} << 1 << " "
                                 << QStringList{"a b: 1", "c d: 4"} << false;
        QTest::newRow("empty store") << QStringList{} << 3 << "a" << QStringList{} << true;
        QTest::newRow("umlaut") << QStringList{"ÄRGER", "1", "arg", "2"} << 1 << "är" << QStringList{"ÄRGER: 1"}
                                << false;
        QTest::newRow("accent") << QStringList{"x", "école", "y", "ecole"} << 2 << "É" << QStringList{"x: école"}
                                << false;
    }
    void typing()
    {
        QFETCH(QStringList, records);
        QFETCH(int, option);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QFETCH(bool, notice);
        MainForm &f = open(records);
        // Choosing the option with the box still empty lists nothing.
        optionButton(f, option)->click();
        QCOMPARE(lines(f), QStringList{});
        QVERIFY(f.lblNomatchesFound->isHidden());

        f.Text1->setFocus();
        typeText(f.Text1, typed);
        QCOMPARE(f.Text1->text(), typed);
        QCOMPARE(lines(f), expected);
        QCOMPARE(f.lblNomatchesFound->isVisible(), notice);
    }

    void optionClickReruns()
    {
        MainForm &f = open({"Anna", "x", "Bank", "an", "cat", "z"});
        typeText(f.Text1, QStringLiteral("an"));
        QCOMPARE(lines(f), (QStringList{"Anna: x", "Bank: an"}));

        // With the focus away from the search box, SearchTyping is false: the
        // options search all the same.
        f.List1->setFocus();
        QTest::mouseClick(f.Option2, Qt::LeftButton, Qt::NoModifier, QPoint(5, f.Option2->height() / 2));
        QVERIFY(f.Option2->isChecked());
        QCOMPARE(f.SearchTyping, qint16(0));
        QCOMPARE(lines(f), QStringList{"Bank: an"});
        QTest::mouseClick(f.Option1, Qt::LeftButton, Qt::NoModifier, QPoint(5, f.Option1->height() / 2));
        QCOMPARE(lines(f), (QStringList{"Anna: x", "Bank: an"}));

        // Arrow keys in the option group select the next option and search.
        QTest::keyClick(f.Option1, Qt::Key_Right);
        QVERIFY(f.Option2->isChecked());
        QCOMPARE(lines(f), QStringList{"Bank: an"});

        f.Option3->click();
        QCOMPARE(lines(f), (QStringList{"Anna: x", "Bank: an"}));
        f.Text1->setFocus();
        typeText(f.Text1, QStringLiteral("q"));
        QCOMPARE(lines(f), QStringList{});
        QVERIFY(f.lblNomatchesFound->isVisible());
        f.Option1->click();
        QVERIFY(f.lblNomatchesFound->isVisible());
    }

    void deletingTheLastCharacter()
    {
        MainForm &f = open({"Anna", "x", "Bank", "y"});
        typeText(f.Text1, QStringLiteral("q"));
        QVERIFY(f.lblNomatchesFound->isVisible());
        QTest::keyClick(f.Text1, Qt::Key_Backspace);
        QCOMPARE(lines(f), QStringList{});
        QVERIFY(f.lblNomatchesFound->isHidden());

        typeText(f.Text1, QStringLiteral("a"));
        QCOMPARE(lines(f).size(), 2);
        QTest::keyClick(f.Text1, Qt::Key_Backspace);
        QCOMPARE(lines(f), QStringList{});
        QVERIFY(f.lblNomatchesFound->isHidden());
    }

    void searchTypingRules()
    {
        RecordStore store;
        store.AppendRecord(QStringLiteral("Anna"), QStringLiteral("x"));
        store.AppendRecord(QStringLiteral("Bank"), QStringLiteral("y"));
        MainForm f(store);

        // Before the box has had the focus, a change runs no search; the
        // notice still follows the (empty) list and the text.
        f.Text1->setText(QStringLiteral("an"));
        QCOMPARE(lines(f), QStringList{});
        QVERIFY(f.lblNomatchesFound->isVisibleTo(&f));
        f.Text1->setText(QString());
        QVERIFY(!f.lblNomatchesFound->isVisibleTo(&f));

        // Shown, the box takes the focus: changes search, also from code.
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QVERIFY(f.Text1->hasFocus());
        QCOMPARE(f.SearchTyping, qint16(-1));
        f.Text1->setText(QStringLiteral("an"));
        QCOMPARE(lines(f), (QStringList{"Anna: x", "Bank: y"}));

        // Focus elsewhere: a change leaves the last search's lines.
        f.List1->setFocus();
        QCOMPARE(f.SearchTyping, qint16(0));
        f.Text1->setText(QStringLiteral("ann"));
        QCOMPARE(lines(f), (QStringList{"Anna: x", "Bank: y"}));
        QVERIFY(f.lblNomatchesFound->isHidden());

        // A key going down in the box is enough, focus or not.
        QTest::keyClick(f.Text1, Qt::Key_Shift);
        QCOMPARE(f.SearchTyping, qint16(-1));
        f.Text1->setText(QStringLiteral("anna"));
        QCOMPARE(lines(f), QStringList{"Anna: x"});

        f.Text1->setFocus();
        f.List1->setFocus();
        QCOMPARE(f.SearchTyping, qint16(0));
        f.Text1->setFocus();
        QCOMPARE(f.SearchTyping, qint16(-1));
    }

    void resultClick_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("copied");

        QTest::newRow("only the data") << QStringList{"Anna", "x", "Bank", "12 34"} << "an" << 1 << "12 34";
        QTest::newRow("lines differing in case, second")
            << QStringList{"anna", "Data", "ANNA", "DATA"} << "an" << 1 << "Data";
        QTest::newRow("lines differing in case, first")
            << QStringList{"anna", "Data", "ANNA", "DATA"} << "an" << 0 << "Data";
        QTest::newRow("same line from two records, second")
            << QStringList{"a: b", "c", "a", "b: c"} << "a" << 1 << "c";
        QTest::newRow("same line from two records, first")
            << QStringList{"a: b", "c", "a", "b: c"} << "a" << 0 << "c";
        QTest::newRow("non-ASCII data") << QStringList{"Köln", "Straße 5 — ÄÖÜ"} << "KÖ" << 0 << "Straße 5 — ÄÖÜ";
    }
    void resultClick()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, typed);
        QFETCH(int, row);
        QFETCH(QString, copied);
        MainForm &f = open(records);
        typeText(f.Text1, typed);
        QGuiApplication::clipboard()->setText(kUntouched);

        clickLine(f, row);
        QCOMPARE(clipboardText(), copied);
        QCOMPARE(selectedRow(f), row);
        QVERIFY(f.List1->hasFocus());
        QCOMPARE(f.Text1->text(), typed);
        QCOMPARE(lines(f).size(), records.size() / 2);
    }

    void keyboardSelection()
    {
        MainForm &f = open({"apple", "red", "banana", "yellow", "cherry", "dark red", "date", "brown"});
        typeText(f.Text1, QStringLiteral("a"));
        QCOMPARE(lines(f).size(), 3);  // apple, banana, date
        QGuiApplication::clipboard()->setText(kUntouched);

        // Entering the list selects nothing; the first arrow key selects the
        // first line.
        QTest::keyClick(f.Text1, Qt::Key_Tab);
        QVERIFY(f.List1->hasFocus());
        QCOMPARE(f.SearchTyping, qint16(0));
        QCOMPARE(clipboardText(), kUntouched);
        QTest::keyClick(f.List1, Qt::Key_Down);
        QCOMPARE(selectedRow(f), 0);
        QCOMPARE(clipboardText(), QStringLiteral("red"));
        QTest::keyClick(f.List1, Qt::Key_Down);
        QCOMPARE(clipboardText(), QStringLiteral("yellow"));
        QTest::keyClick(f.List1, Qt::Key_Down);
        QCOMPARE(clipboardText(), QStringLiteral("brown"));
        QTest::keyClick(f.List1, Qt::Key_Up);
        QCOMPARE(clipboardText(), QStringLiteral("yellow"));
        QTest::keyClick(f.List1, Qt::Key_Home);
        QCOMPARE(clipboardText(), QStringLiteral("red"));
        // The first letter of a line selects it.
        QTest::keyClicks(f.List1, QStringLiteral("d"));
        QCOMPARE(selectedRow(f), 2);
        QCOMPARE(clipboardText(), QStringLiteral("brown"));
        QVERIFY(f.List1->hasFocus());
        // The copy keys out of habit keep the data, not the whole line.
        QTest::keyClick(f.List1, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(f.List1, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(clipboardText(), QStringLiteral("brown"));
    }

    // The keypad's arrows work as the others: the first selects line one.
    void keypadArrowSelectsTheFirstLine()
    {
        MainForm &f = open({"apple", "red", "banana", "yellow"});
        typeText(f.Text1, QStringLiteral("a"));
        QTest::keyClick(f.Text1, Qt::Key_Tab);
        QTest::keyClick(f.List1, Qt::Key_Down, Qt::KeypadModifier);
        QCOMPARE(selectedRow(f), 0);
        QCOMPARE(clipboardText(), QStringLiteral("red"));
    }

    // Every click on a line copies its data, also a second click on the
    // line that is already selected, after something else took the
    // clipboard; a press dragged to another line copies that line once.
    void reclickCopiesAgain()
    {
        MainForm &f = open({"one", "1", "two", "2", "three", "3"});
        typeText(f.Text1, QStringLiteral("o"));
        QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);
        clickLine(f, 1);
        QCOMPARE(clipboardText(), QStringLiteral("2"));
        const qsizetype perCopy = changes.size();
        QVERIFY(perCopy > 0);

        for (int again = 0; again < 2; ++again) {
            QGuiApplication::clipboard()->setText(kUntouched);
            changes.clear();
            clickLine(f, 1);
            QCOMPARE(clipboardText(), QStringLiteral("2"));
            // Once: the clear, and the data.
            QCOMPARE(changes.size(), perCopy);
            QCOMPARE(selectedRow(f), 1);
        }
    }

    // Esc in the search box empties it, and so the list; the notice goes.
    void escEmptiesTheSearchBox()
    {
        MainForm &f = open({"Anna", "x", "Bank", "y"});
        typeText(f.Text1, QStringLiteral("an"));
        QCOMPARE(lines(f).size(), 2);
        QTest::keyClick(f.Text1, Qt::Key_Escape);
        QVERIFY(f.Text1->text().isEmpty());
        QCOMPARE(lines(f), QStringList{});
        QVERIFY(f.lblNomatchesFound->isHidden());
        QVERIFY(f.Text1->hasFocus());

        typeText(f.Text1, QStringLiteral("q"));
        QVERIFY(f.lblNomatchesFound->isVisible());
        QTest::keyClick(f.Text1, Qt::Key_Escape);
        QVERIFY(f.Text1->text().isEmpty());
        QVERIFY(f.lblNomatchesFound->isHidden());
        // Empty, Esc does nothing at all.
        QTest::keyClick(f.Text1, Qt::Key_Escape);
        QVERIFY(f.isVisible());
        QVERIFY(f.Text1->text().isEmpty());
    }

    // The empty box says how to search and where records come from, and
    // says it whole at the designed width.
    void placeholder()
    {
        MainForm &f = open({});
        const QString text = f.Text1->placeholderText();
        QCOMPARE(text, MainForm::SearchPlaceholder);
        QVERIFY(text.contains(QStringLiteral("search"), Qt::CaseInsensitive));
        QVERIFY(text.contains(QStringLiteral("\"Edit Data\" adds records")));
        QVERIFY2(f.Text1->fontMetrics().horizontalAdvance(text) < f.Text1->width() - 8,
                 qPrintable(QStringLiteral("%1 px in a box of %2 px")
                                .arg(f.Text1->fontMetrics().horizontalAdvance(text))
                                .arg(f.Text1->width())));
    }

    // Once the data is on the clipboard, a tooltip at the line says so for
    // a moment; the focus stays where it was and no window opens.
    void copiedTooltip_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("mouse") << false;
        QTest::newRow("arrow key") << true;
    }
    void copiedTooltip()
    {
        QFETCH(bool, byKey);
        MainForm &f = open({"apple", "red", "banana", "yellow", "cherry", "dark red"});
        typeText(f.Text1, QStringLiteral("a"));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const QList<QWidget *> windowsBefore = QApplication::topLevelWidgets();
        if (byKey) {
            QTest::keyClick(f.Text1, Qt::Key_Tab);
            QTest::keyClick(f.List1, Qt::Key_Down);
            QTest::keyClick(f.List1, Qt::Key_Down);
        } else {
            clickLine(f, 1);
        }
        QCOMPARE(clipboardText(), QStringLiteral("yellow"));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), MainForm::CopiedTipText);
        // At the copied line.
        const QRect line = f.List1->visualRect(f.resultLines()->index(1));
        const QRect global(f.List1->viewport()->mapToGlobal(line.topLeft()), line.size());
        const QWidget *tip = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowType() == Qt::ToolTip)
                tip = w;
        }
        QVERIFY(tip);
        // It lies over the lines below, which take every click through it.
        QVERIFY(tip->windowHandle());
        QVERIFY(tip->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY2(
            qAbs(tip->geometry().top() - global.bottom()) <= 30,
            qPrintable(
                QStringLiteral("tip at %1, line bottom at %2").arg(tip->geometry().top()).arg(global.bottom())));
        QVERIFY(f.List1->hasFocus());
        QCOMPARE(QApplication::activeWindow(), &f);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(windowsBefore.contains(w) || w->windowType() == Qt::ToolTip || !w->isVisible());
        // Short-lived: gone by itself (the bound only catches a note that
        // stays; how long it shows is not for a test to time).
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 60000);
    }

    // A line whose record is gone copies nothing, and says nothing.
    void noTooltipWhenNothingIsCopied()
    {
        MainForm &f = open({"ab1", "1", "ab2", "2"});
        typeText(f.Text1, QStringLiteral("ab"));
        m_store->DeleteRecord(2);
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        clickLine(f, 1);
        QVERIFY(!QToolTip::isVisible());
    }

    void doubleClickCopiesOnce()
    {
        MainForm &f = open({"one", "1", "two", "2", "three", "3"});
        typeText(f.Text1, QStringLiteral("o"));
        QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);
        clickLine(f, 0);
        QCOMPARE(clipboardText(), QStringLiteral("1"));
        const qsizetype perCopy = changes.size();
        QVERIFY(perCopy > 0);

        changes.clear();
        const QRect r = f.List1->visualRect(f.resultLines()->index(1));
        QTest::mouseDClick(f.List1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCOMPARE(clipboardText(), QStringLiteral("2"));
        QCOMPARE(changes.size(), perCopy);
        QCOMPARE(selectedRow(f), 1);
    }

    void fillingFromCodeCopiesNothing()
    {
        MainForm &f = open({"ab", "1", "ac", "2"});
        typeText(f.Text1, QStringLiteral("a"));
        clickLine(f, 1);
        QCOMPARE(clipboardText(), QStringLiteral("2"));
        QGuiApplication::clipboard()->setText(kUntouched);

        f.Text1->setFocus();
        typeText(f.Text1, QStringLiteral("b"));
        QCOMPARE(lines(f), QStringList{"ab: 1"});
        QCOMPARE(selectedRow(f), -1);
        QTest::keyClick(f.Text1, Qt::Key_Backspace);
        QTest::keyClick(f.Text1, Qt::Key_Backspace);
        QCOMPARE(lines(f), QStringList{});
        f.Option2->click();
        QCOMPARE(clipboardText(), kUntouched);
    }

    // The list keeps the lines of the last search after the records change;
    // a line is looked up by its text, so one whose record is gone copies
    // nothing, unless another record now gives that very line.
    void staleLines()
    {
        MainForm &f = open({"ab1", "1", "ab2", "2", "ab3", "3"});
        typeText(f.Text1, QStringLiteral("ab"));
        m_store->DeleteRecord(2);
        QCOMPARE(lines(f), (QStringList{"ab1: 1", "ab2: 2", "ab3: 3"}));

        QGuiApplication::clipboard()->setText(kUntouched);
        clickLine(f, 1);
        QCOMPARE(selectedRow(f), 1);
        QCOMPARE(clipboardText(), kUntouched);
        clickLine(f, 2);
        QCOMPARE(clipboardText(), QStringLiteral("3"));

        m_store->ReplaceRecord(1, QStringLiteral("AB2"), QStringLiteral("2"));
        QCOMPARE(lines(f), (QStringList{"ab1: 1", "ab2: 2", "ab3: 3"}));
        clickLine(f, 0);
        QCOMPARE(clipboardText(), QStringLiteral("3"));  // "ab1: 1" is no record's line now
        clickLine(f, 1);
        QCOMPARE(clipboardText(), QStringLiteral("2"));

        // The next search lists the records as they are.
        f.Text1->setFocus();
        QTest::keyClick(f.Text1, Qt::Key_Backspace);
        QCOMPARE(lines(f), (QStringList{"AB2: 2", "ab3: 3"}));
    }
};

QTEST_MAIN(TestMainFormSearch)
#include "tst_mainform_search.moc"
