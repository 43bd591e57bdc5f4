// The instruction viewer on real widgets: its sections, its reuse while it
// is loaded, its keys, and the main window's menu items that open it and
// the about box.
#include "app/AppGlobals.h"
#include "app/CenterForm.h"
#include "platform/Folders.h"
#include "platform/Twips.h"
#include "platform/WindowGeometry.h"
#include "store/RecordStore.h"
#include "ui/help/AboutBox.h"
#include "ui/help/HelpForm.h"
#include "ui/help/InstructionText.h"
#include "ui/main/MainForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// These two start texts and one end text pick the section. Case counts: the small-letter line
// "what brevlo does (not the marker)" comes first in the fixture, yet the expected section begins
// at the later line with capitals. The five leading spaces of kEdit are part of the match and
// appear in the viewer.
const QString kMain = QStringLiteral("What Brevlo Does");
const QString kEdit = QStringLiteral("     This form allows you to add data, edit");
const QString kEditEnd = QStringLiteral("The main screen");

// A small instruction file in which each section can be told apart: the
// end marker also stands in front of the edit section, and the markers'
// words come in small letters before the real ones.
const QByteArray kFixture = "Brevlo\r\n"
                            "what brevlo does (not the marker)\r\n"
                            "The main screen comes first here.\r\n"
                            "What Brevlo Does\r\n"
                            "Search and copy.\r\n"
                            "     This form allows you to add data, edit it and delete it.\r\n"
                            "Add, Replace, Delete.\r\n"
                            "The main screen\r\n"
                            "Print and the rest.";

// How the viewer shows a text: every line end a line break.
QString shown(QString text)
{
    // QPlainTextEdit hands its text back with single line feeds, while the fixture is written with
    // CR LF pairs, so expected texts go through here before a comparison.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// An empty end runs the section to the end of the text. The cutting itself is pinned by the
// literal texts in showsTheCallersSection_data; here it only supplies the text to compare with.
QString fixtureSection(const QString &start, const QString &end)
{
    return InstructionText::cutSection(QString::fromUtf8(kFixture), start, end);
}

// Leaves no viewer or about box behind, so that what the next step finds loaded was opened by that
// step. It is harmless when neither is open.
void unloadAll()
{
    if (HelpForm *v = HelpForm::loaded())
        v->close();
    if (AboutBox *b = AboutBox::loaded())
        b->close();
    // Closing only schedules the deletion. Naming DeferredDelete delivers those events at once,
    // for all objects, without waiting for control to return to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where a window of this size belongs when centred, counted by its outer size. The sum is done in
// twips and turned into pixels last, as in outerPlace, so the two points can be compared exactly.
QPoint centredPlace(const QWidget *w)
{
    const WindowGeometry::Outer o = WindowGeometry::outer(w);
    const CenteredPosition p =
        centeredPosition(WindowGeometry::screenWidth(w), WindowGeometry::screenHeight(w), o.width, o.height);
    return QPoint(Twips::toPixels(p.left), Twips::toPixels(p.top));
}

QPoint outerPlace(const QWidget *w)
{
    const WindowGeometry::Outer o = WindowGeometry::outer(w);
    return QPoint(Twips::toPixels(o.left), Twips::toPixels(o.top));
}
}

// Each test starts with the fixture's folder in use and ends with the windows unloaded, so the
// tests do not depend on their order. The instruction file is written once, before the first of
// them.
class TestHelpForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;
    // Stays without a Brevlo.txt, which is what missingFile needs.
    QTemporaryDir m_empty;

    void useFolder(const QString &path)
    {
        // The folder is set first so that InitApplication already runs with it in force.
        Folders::setProgramFolderPathForTesting(path);
        InitApplication();
    }

private slots:
    void initTestCase()
    {
        // Opened without the Text flag, so the CR LF pairs reach the disk unchanged on every
        // platform. The size check catches a short write.
        QFile f(m_program.path() + QStringLiteral("/Brevlo.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(kFixture), kFixture.size());
        f.close();
        VersionText = BuildVersionText();
    }
    void init() { useFolder(m_program.path()); }
    void cleanup() { unloadAll(); }

    void showsTheCallersSection_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("main window") << kMain << QString()
                                     << QStringLiteral(
                                            "What Brevlo Does\nSearch and copy.\n"
                                            "     This form allows you to add data, edit it and delete it.\n"
                                            "Add, Replace, Delete.\nThe main screen\nPrint and the rest.");
        // "The main screen" stands in the fixture both before and after this start, so the end
        // must be looked for from the start onwards. The cut stops just before the second one,
        // which is why the expected text keeps the line break after "Delete." but not the marker.
        QTest::newRow("edit window") << kEdit << kEditEnd
                                     << QStringLiteral(
                                            "     This form allows you to add data, edit it and delete it.\n"
                                            "Add, Replace, Delete.\n");
    }
    void showsTheCallersSection()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        ShowInstructions(start, end);

        HelpForm *viewer = HelpForm::loaded();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Brevlo Help"));
        QCOMPARE(viewer->Text1->toPlainText(), expected);
        // Focus arrives only once the window system has activated the window, hence the retry.
        QTRY_COMPARE(QApplication::focusWidget(), viewer->Text1);
    }

    void windowAndControls()
    {
        ShowInstructions(kMain, QString());
        HelpForm *viewer = HelpForm::loaded();
        QVERIFY(viewer);
        const Qt::WindowFlags flags = viewer->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!viewer->isModal());
        // Equal smallest and largest sizes mean that the user cannot resize the window.
        QCOMPARE(viewer->minimumSize(), viewer->maximumSize());
        QCOMPARE(viewer->Command1->text(), QStringLiteral("&Ok"));
        QVERIFY(viewer->Command1->isDefault());
        QCOMPARE(viewer->Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(viewer->Text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(viewer->Text1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    // Typing changes nothing; the text can still be selected and copied.
    void textIsLockedButCopyable()
    {
        ShowInstructions(kEdit, kEditEnd);
        HelpForm *viewer = HelpForm::loaded();
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        const QString before = viewer->Text1->toPlainText();
        QTest::keyClicks(viewer->Text1, QStringLiteral("xyz"));
        QTest::keyClick(viewer->Text1, Qt::Key_Backspace);
        QTest::keyClick(viewer->Text1, Qt::Key_Delete);
        QCOMPARE(viewer->Text1->toPlainText(), before);
        QVERIFY(HelpForm::loaded());  // the space bar and the keys did not close it

        // Emptied first, so that text left from earlier cannot pass for a successful copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(viewer->Text1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(viewer->Text1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), before);
    }

    // A second call reuses the loaded viewer where it stands and replaces
    // its text; after Ok the next call loads a new one, centred.
    void reusedWhileLoaded()
    {
        ShowInstructions(kEdit, kEditEnd);
        // The guarded pointer turns null when the viewer is deleted, which the check after Ok
        // relies on.
        QPointer<HelpForm> first = HelpForm::loaded();
        QVERIFY(first);
        // Framed (here: exposed) and centred by its own frame before the
        // user can move it.
        QVERIFY(QTest::qWaitForWindowExposed(first));
        const QPoint centred = outerPlace(first);
        QCOMPARE(centred, centredPlace(first));

        // Shifted along both axes, so a second call that centred the window again would be
        // noticed.
        first->move(first->pos() + QPoint(-37, 23));
        const QPoint moved = first->pos();
        // The title and the focus are disturbed on purpose: the checks after the next call then
        // prove that it sets both again.
        first->setWindowTitle(QStringLiteral("Help"));
        first->Text1->setFocus();
        first->Command1->setFocus();

        ShowInstructions(kMain, QString());
        QCOMPARE(HelpForm::loaded(), first.data());
        QCOMPARE(first->pos(), moved);
        QCOMPARE(first->windowTitle(), QStringLiteral("Brevlo Help"));
        QCOMPARE(first->Text1->toPlainText(), shown(fixtureSection(kMain, QString())));
        QTRY_COMPARE(QApplication::focusWidget(), first->Text1);

        // Minimised by the user, it comes back from the icon where it was.
        first->showMinimized();
        QTRY_VERIFY(first->isMinimized());
        ShowInstructions(kMain, QString());
        QCOMPARE(HelpForm::loaded(), first.data());
        QVERIFY(!first->isMinimized());
        QVERIFY(first->isVisible());
        QCOMPARE(first->pos(), moved);

        first->Command1->click();
        // The viewer stops counting as loaded as soon as it closes, before the object itself is
        // gone.
        QVERIFY(!HelpForm::loaded());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        ShowInstructions(kMain, QString());
        HelpForm *second = HelpForm::loaded();
        QVERIFY(second);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        // Compared with the first viewer's original place, so the move made in between must not
        // carry over.
        QTRY_COMPARE(outerPlace(second), centred);
    }

    void missingFile_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("main window") << kMain << QString();
        QTest::newRow("edit window") << kEdit << kEditEnd;
    }
    void missingFile()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        // Replaces the folder that init() has just set; the init() of the next test puts it back.
        useFolder(m_empty.path());
        ShowInstructions(start, end);
        HelpForm *viewer = HelpForm::loaded();
        QVERIFY(viewer);
        QCOMPARE(viewer->Text1->toPlainText(),
                 QStringLiteral("*************  Unable to find instruction file.  *************"));
    }

    void keysClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inText");
        // Qt has separate codes for the main Enter key (Key_Return) and the keypad's (Key_Enter),
        // so each gets a row.
        QTest::newRow("Enter in the text") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter in the text") << int(Qt::Key_Enter) << true;
        QTest::newRow("Esc in the text") << int(Qt::Key_Escape) << true;
        QTest::newRow("Enter on Ok") << int(Qt::Key_Return) << false;
        QTest::newRow("Esc on Ok") << int(Qt::Key_Escape) << false;
        QTest::newRow("space on Ok") << int(Qt::Key_Space) << false;
    }
    void keysClose()
    {
        QFETCH(int, key);
        QFETCH(bool, inText);
        ShowInstructions(kMain, QString());
        QPointer<HelpForm> viewer = HelpForm::loaded();
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        // The cast gives both branches the common type QWidget *, without which the conditional
        // would not compile.
        QWidget *target = inText ? static_cast<QWidget *>(viewer->Text1) : viewer->Command1;
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);

        QTest::keyClick(target, Qt::Key(key));
        QVERIFY(!HelpForm::loaded());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!viewer);
    }

    // The main window's "&Instructions" and F1 open the main section;
    // "&About" opens the about box.
    void mainWindowMenu()
    {
        // Declared before the form, so it is destroyed after the form that was given it.
        RecordStore store;
        MainForm form(store);
        form.show();
        form.activateWindow();
        // F1 works as a shortcut only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QTest::keyClick(&form, Qt::Key_F1);
        HelpForm *viewer = HelpForm::loaded();
        QVERIFY(viewer);
        QCOMPARE(viewer->Text1->toPlainText(), shown(fixtureSection(kMain, QString())));
        // Without this, the viewer opened by F1 would still be loaded and the menu item's check
        // would pass whatever the item did.
        unloadAll();

        form.mnuInstructions->trigger();
        QVERIFY(HelpForm::loaded());
        QCOMPARE(HelpForm::loaded()->windowTitle(), QStringLiteral("Brevlo Help"));

        QVERIFY(!AboutBox::loaded());
        form.mnuAbout->trigger();
        QVERIFY(AboutBox::loaded());
        QVERIFY(AboutBox::loaded()->isVisible());
    }
};

// The class is declared in a source file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(TestHelpForm)
#include "tst_helpform.moc"
