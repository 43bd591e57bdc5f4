// The main window's keys beyond typing: Enter and Ctrl+C copy the selected
// line's data again, Ctrl+F goes back to the search box, and Tab passes
// over the notice.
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
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {
const QString kUntouched = QStringLiteral("(clipboard untouched)");

QString clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}
}

class TestMainFormKeys : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<MainForm> m_form;

    // A window over (Anna, x), (Bank, y), (cat, z) with "an" searched: the
    // lines "Anna: x" and "Bank: y".
    MainForm &open()
    {
        m_form.reset();
        m_store = std::make_unique<RecordStore>();
        m_store->AppendRecord(QStringLiteral("Anna"), QStringLiteral("x"));
        m_store->AppendRecord(QStringLiteral("Bank"), QStringLiteral("y"));
        m_store->AppendRecord(QStringLiteral("cat"), QStringLiteral("z"));
        m_form = std::make_unique<MainForm>(*m_store);
        m_form->show();
        m_form->activateWindow();
        if (!QTest::qWaitForWindowActive(m_form.get()))
            QTest::qFail("the window did not become active", __FILE__, __LINE__);
        typeText(m_form->Text1, QStringLiteral("an"));
        return *m_form;
    }

    static void selectRow(MainForm &f, int row)
    {
        const QRect r = f.List1->visualRect(f.resultLines()->index(row));
        QTest::mouseClick(f.List1->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
    }
    void cleanup()
    {
        QToolTip::hideText();
        m_form.reset();
        m_store.reset();
    }

    // On the selected line each key copies its data again, not the whole
    // line, and the tip says so, as a click does.
    void copyAgain_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
    }
    void copyAgain()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MainForm &f = open();
        QCOMPARE(f.resultLines()->lineCount(), 2);
        selectRow(f, 1);
        QTRY_COMPARE(clipboardText(), QStringLiteral("y"));
        QVERIFY(f.List1->hasFocus());

        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        QGuiApplication::clipboard()->setText(kUntouched);
        QTest::keyClick(f.List1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(clipboardText(), QStringLiteral("y"));
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), MainForm::CopiedTipText);
        // The selection and the focus stay where they were.
        QCOMPARE(f.List1->selectionModel()->selectedIndexes().value(0).row(), 1);
        QVERIFY(f.List1->hasFocus());
        QVERIFY(f.isVisible());
    }

    // A Down that comes while the copy of the line before yields copies its
    // own line there and then; the copy it overtook writes nothing after
    // it, so the clipboard holds the selected line's data. Also with the
    // key read during the yield of a copy that itself came during a yield.
    void keyDuringTheCopysYield_data()
    {
        QTest::addColumn<int>("queuedDowns");
        QTest::newRow("one key waiting") << 1;
        QTest::newRow("two keys waiting") << 2;
    }
    void keyDuringTheCopysYield()
    {
        QFETCH(int, queuedDowns);
        m_form.reset();
        m_store = std::make_unique<RecordStore>();
        for (const char *name : {"an1", "an2", "an3", "an4"})
            m_store->AppendRecord(QString::fromLatin1(name), QStringLiteral("data of ") + QLatin1String(name));
        m_form = std::make_unique<MainForm>(*m_store);
        MainForm &f = *m_form;
        f.show();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        typeText(f.Text1, QStringLiteral("an"));
        QCOMPARE(f.resultLines()->lineCount(), 4);
        QTest::keyClick(f.Text1, Qt::Key_Tab);
        QVERIFY(f.List1->hasFocus());
        QGuiApplication::clipboard()->setText(kUntouched);

        // Waiting in the queue before the first Down is handled: the first
        // copy's yield delivers them.
        for (int i = 0; i < queuedDowns; ++i) {
            QCoreApplication::postEvent(f.List1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
            QCoreApplication::postEvent(f.List1, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        }
        QTest::keyClick(f.List1, Qt::Key_Down);
        QCoreApplication::processEvents();
        const int selected = f.List1->selectionModel()->selectedIndexes().value(0).row();
        QCOMPARE(selected, queuedDowns);
        QCOMPARE(clipboardText(), QStringLiteral("data of an%1").arg(selected + 1));
        QVERIFY(QToolTip::isVisible());
    }

    // With no line selected there is nothing to copy, and the list's own
    // copy key does not put a line there either.
    void nothingSelected_data() { copyAgain_data(); }
    void nothingSelected()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        MainForm &f = open();
        f.List1->setFocus(Qt::OtherFocusReason);
        f.List1->setCurrentIndex(f.resultLines()->index(0));
        f.List1->selectionModel()->clear();
        QGuiApplication::clipboard()->setText(kUntouched);
        QTest::keyClick(f.List1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(50);
        QCOMPARE(clipboardText(), kUntouched);
    }

    // Ctrl+F from anywhere in the window: the focus in the search box, its
    // text selected, so that typing starts a new search.
    void findKey_data()
    {
        QTest::addColumn<int>("from");  // 0: the list, 1: an option, 2: the search box
        QTest::newRow("from the list") << 0;
        QTest::newRow("from an option") << 1;
        QTest::newRow("in the search box") << 2;
    }
    void findKey()
    {
        QFETCH(int, from);
        MainForm &f = open();
        QWidget *start = from == 0 ? static_cast<QWidget *>(f.List1)
            : from == 1            ? static_cast<QWidget *>(f.Option2)
                                   : static_cast<QWidget *>(f.Text1);
        start->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(start->hasFocus());
        f.Text1->deselect();
        QTest::keyClick(start, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f.Text1->hasFocus());
        QCOMPARE(f.Text1->selectedText(), QStringLiteral("an"));
        QCOMPARE(f.SearchTyping, qint16(-1));
        typeText(f.Text1, QStringLiteral("ca"));
        QCOMPARE(f.Text1->text(), QStringLiteral("ca"));
        QCOMPARE(f.resultLines()->lineCount(), 1);
    }

    // The notice, shown, takes no focus: Tab goes from the list straight to
    // the options, and clicking it leaves the focus where it was.
    void tabPassesTheNotice()
    {
        MainForm &f = open();
        f.Text1->clear();
        typeText(f.Text1, QStringLiteral("qq"));
        QVERIFY(f.lblNomatchesFound->isVisible());
        QCOMPARE(f.lblNomatchesFound->focusPolicy(), Qt::NoFocus);
        QTest::keyClick(f.Text1, Qt::Key_Tab);
        QTRY_VERIFY(f.List1->hasFocus());
        QTest::keyClick(f.List1, Qt::Key_Tab);
        QTRY_VERIFY(f.Option1->hasFocus());
        QTest::mouseClick(f.lblNomatchesFound, Qt::LeftButton);
        QVERIFY(f.Option1->hasFocus());
    }
};

QTEST_MAIN(TestMainFormKeys)
#include "tst_mainform_keys.moc"
