// The Print, Uninstall and Exit commands of the main window, with the
// printer, the message boxes, starting a program and ending the program
// replaced by recorders.
#include "../support/Recorders.h"

#include "platform/Folders.h"
#include "platform/Services.h"
#include "store/RecordStore.h"
#include "ui/help/AboutBox.h"
#include "ui/help/HelpForm.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainForm.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
const QString kPrintError = QStringLiteral(" error occured while trying to print list. Fix this and try again.");

// Notes every close event the window receives, which is what runs its
// unload handler.
class CloseSpy : public QObject
{
public:
    QStringList *log;
    CloseSpy(QStringList *l, QObject *parent)
        : QObject(parent)
        , log(l)
    {
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close)
            log->append(QStringLiteral("close"));
        return false;
    }
};
}

class TestMainCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    RecordingPrinter m_printer;
    RecordingStarter m_starter;
    RecordingTerminator m_terminator;
    QStringList m_log;
    std::unique_ptr<RecordStore> m_store;
    std::unique_ptr<MainForm> m_form;

    static QStringList printed(const QStringList &lines)
    {
        QStringList calls{QStringLiteral("begin"), QStringLiteral("line:"), QStringLiteral("line:")};
        for (const QString &l : lines)
            calls.append(QStringLiteral("line:") + l);
        return calls;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        Folders::setProgramFolderPathForTesting(m_dir.path());
        m_dialogs = RecordingDialogs();
        m_printer = RecordingPrinter();
        m_starter = RecordingStarter();
        m_terminator = RecordingTerminator();
        m_log.clear();
        m_terminator.onEnd = [this] { m_log.append(QStringLiteral("end")); };
        Services::setDialogs(&m_dialogs);
        Services::setLinePrinter(&m_printer);
        Services::setProgramStarter(&m_starter);
        Services::setTerminator(&m_terminator);
        m_store = std::make_unique<RecordStore>();
        m_form = std::make_unique<MainForm>(*m_store);
        m_form->installEventFilter(new CloseSpy(&m_log, m_form.get()));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup()
    {
        m_form.reset();
        m_store.reset();
        // A test that unloaded the window wrote its settings; the next one
        // starts without them.
        QFile::remove(m_dir.filePath(QStringLiteral("QZ.ini")));
        Services::setDialogs(nullptr);
        Services::setLinePrinter(nullptr);
        Services::setProgramStarter(nullptr);
        Services::setTerminator(nullptr);
        Folders::setProgramFolderPathForTesting(QString());
    }

    // --- Print ---------------------------------------------------------

    void printEmptyList()
    {
        QStringListModel empty;
        PrintResultList(&empty, m_printer, m_dialogs);
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages[0].text, QStringLiteral("There is no data in the list to print."));
        QCOMPARE(m_dialogs.messages[0].title, QStringLiteral("Sorry!"));
        QCOMPARE(m_dialogs.messages[0].icon, Dialogs::Icon::None);
        QCOMPARE(m_dialogs.messages[0].buttons, Dialogs::Buttons::Ok);
        QVERIFY(m_printer.calls.isEmpty());  // no document begun
    }

    void printLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one line") << QStringList{QStringLiteral("cat: Tom")};
        // The printer gets one line: each line break shows as a mark.
        QTest::newRow("line breaks made visible")
            << QStringList{QStringLiteral("h: one\ntwo"), QStringLiteral("w: a\r\nb\rc\u2028d\n")};
        QTest::newRow("in list order, as shown")
            << QStringList{QStringLiteral("b: 2"), QStringLiteral("a: 1"), QStringLiteral(": "),
                           QStringLiteral("  spaced  :  out  "), QStringLiteral("Grüße: ünïcödé")};
    }
    void printLines()
    {
        QFETCH(QStringList, lines);
        QStringListModel model(lines);
        PrintResultList(&model, m_printer, m_dialogs);
        QStringList onPaper;
        for (QString line : lines)
            onPaper << line.replace(QStringLiteral("\r\n"), QStringLiteral(" \u00B6 "))
                           .replace(QRegularExpression(QStringLiteral("[\\n\\r\\x{2028}]")),
                                    QStringLiteral(" \u00B6 "));
        QCOMPARE(m_printer.calls, printed(onPaper) << QStringLiteral("end"));
        for (const QString &line : std::as_const(m_printer.calls))
            QVERIFY2(!line.contains(u'\n') && !line.contains(u'\r') && !line.contains(QChar(0x2028)),
                     qPrintable(line));
        QVERIFY(m_dialogs.messages.isEmpty());
        QCOMPARE(model.stringList(), lines);  // the list is left as it was
    }

    // Any failure shows the printer's description with the fixed ending and
    // sends nothing more: in particular the document is not ended.
    void printFailure_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QStringList>("calls");
        const QStringList three{QStringLiteral("x: 1"), QStringLiteral("y: 2"), QStringLiteral("z: 3")};
        QTest::newRow("beginning the document") << 0 << QStringList{QStringLiteral("begin")};
        QTest::newRow("first empty line") << 1 << QStringList{QStringLiteral("begin"), QStringLiteral("line:")};
        QTest::newRow("second list line") << 4 << printed(three.mid(0, 2));
        QTest::newRow("ending the document") << 6 << (printed(three) << QStringLiteral("end"));
    }
    void printFailure()
    {
        QFETCH(int, failAt);
        QFETCH(QStringList, calls);
        QStringListModel model({QStringLiteral("x: 1"), QStringLiteral("y: 2"), QStringLiteral("z: 3")});
        m_printer.failAt = failAt;
        PrintResultList(&model, m_printer, m_dialogs);
        QCOMPARE(m_printer.calls, calls);
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages[0].text, QStringLiteral("Paper jam") + kPrintError);
        QCOMPARE(m_dialogs.messages[0].title, QStringLiteral("Printing Error"));
        QCOMPARE(m_dialogs.messages[0].icon, Dialogs::Icon::Exclamation);
        QCOMPARE(m_dialogs.messages[0].buttons, Dialogs::Buttons::Ok);

        // The program goes on: the next print works.
        m_printer = RecordingPrinter();
        m_dialogs.messages.clear();
        PrintResultList(&model, m_printer, m_dialogs);
        QCOMPARE(m_printer.calls, printed(model.stringList()) << QStringLiteral("end"));
        QVERIFY(m_dialogs.messages.isEmpty());
    }

    // The list changes while pending events run after a printed line (a
    // search refilled it). The count read at the start stays; each line is
    // read just before it is printed; a line that is gone is not printed.
    void printWhileListChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("shrinks") << QStringLiteral("shrink")
                                 << QStringList{QStringLiteral("one"), QStringLiteral("TWO")};
        QTest::newRow("emptied") << QStringLiteral("empty") << QStringList{QStringLiteral("one")};
        QTest::newRow("grows: only the first count")
            << QStringLiteral("grow")
            << QStringList{QStringLiteral("one"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        QTest::newRow("model destroyed") << QStringLiteral("delete") << QStringList{QStringLiteral("one")};
    }
    void printWhileListChanges()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        auto *model = new QStringListModel(
            {QStringLiteral("one"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        QPointer<QStringListModel> guard(model);
        bool posted = false;
        m_printer.onLine = [&](int) {
            // After the first list line has gone out, the change waits among
            // the pending events that the command lets run.
            if (posted || m_printer.calls.size() != 4)
                return;
            posted = true;
            QTimer::singleShot(0, model, [&, model] {
                if (change == u"shrink")
                    model->setStringList({QStringLiteral("ONE"), QStringLiteral("TWO")});
                else if (change == u"empty")
                    model->setStringList({});
                else if (change == u"grow")
                    model->setStringList({QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("c"),
                                          QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")});
                else
                    delete model;
            });
        };
        PrintResultList(model, m_printer, m_dialogs);
        QVERIFY(posted);
        // "grow" read the old first line before the change; the new lines
        // beyond the first count are not printed.
        QCOMPARE(m_printer.calls, printed(expected) << QStringLiteral("end"));
        QVERIFY(m_dialogs.messages.isEmpty());
        delete guard.data();
    }

    // The menu item prints what the result list shows.
    void mnuPrintPrintsList1()
    {
        m_form->mnuPrint->trigger();  // nothing found yet
        QCOMPARE(m_dialogs.messages.size(), 1);
        QCOMPARE(m_dialogs.messages[0].title, QStringLiteral("Sorry!"));
        QVERIFY(m_printer.calls.isEmpty());

        m_dialogs.messages.clear();
        QStringListModel lines({QStringLiteral("cat: Tom"), QStringLiteral("dog: Rex")});
        m_form->List1->setModel(&lines);
        m_form->mnuPrint->trigger();
        QCOMPARE(m_printer.calls, printed(lines.stringList()) << QStringLiteral("end"));
        QVERIFY(m_dialogs.messages.isEmpty());
        QVERIFY(m_form->isVisible());
        m_form->List1->setModel(nullptr);
    }

    // Exit or Uninstall chosen while the lines go out: the program ends,
    // and the print stops where it is; the document is abandoned, not
    // handed to the printer.
    void endingStopsAPrint_data()
    {
        QTest::addColumn<bool>("uninstall");
        QTest::newRow("Exit") << false;
        QTest::newRow("Uninstall") << true;
    }
    void endingStopsAPrint()
    {
        QFETCH(bool, uninstall);
        m_dialogs.answer = Dialogs::Answer::Yes;
        QStringListModel lines({QStringLiteral("a: 1"), QStringLiteral("b: 2"), QStringLiteral("c: 3")});
        m_form->List1->setModel(&lines);
        bool chosen = false;
        m_printer.onLine = [&](int) {
            // The command waits among the events that the print lets run
            // after its first list line.
            if (chosen || m_printer.calls.size() != 4)
                return;
            chosen = true;
            QAction *command = uninstall ? m_form->mnuUninstallBrevlo : m_form->mnuExit;
            QTimer::singleShot(0, command, &QAction::trigger);
        };
        m_form->mnuPrint->trigger();
        QVERIFY(chosen);
        QCOMPARE(m_printer.calls, printed({QStringLiteral("a: 1")}) << QStringLiteral("abandon"));
        QCOMPARE(m_terminator.ended, 1);
        QCOMPARE(m_log,
                 uninstall ? QStringList{QStringLiteral("end")}
                           : (QStringList{QStringLiteral("close"), QStringLiteral("end")}));
        // The confirmation at most; no printing error.
        QCOMPARE(m_dialogs.messages.size(), uninstall ? 1 : 0);
        m_form->List1->setModel(nullptr);
    }

    // --- Uninstall -----------------------------------------------------

    void uninstallAnsweredNo()
    {
        m_dialogs.answer = Dialogs::Answer::No;
        m_form->mnuUninstallBrevlo->trigger();
        QCOMPARE(m_dialogs.messages.size(), 1);
        const RecordedMessage &m = m_dialogs.messages[0];
        QCOMPARE(m.text,
                 QStringLiteral("This option completely removes Brevlo from your system. "
                                "Are you sure you want to do this?"));
        QCOMPARE(m.title, QStringLiteral("ATTENTION!"));
        QCOMPARE(m.icon, Dialogs::Icon::Stop);
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNo);
        QVERIFY(m_starter.started.isEmpty());
        QCOMPARE(m_terminator.ended, 0);
        QVERIFY(m_log.isEmpty());
        QVERIFY(m_form->isVisible());
    }

    void uninstallAnsweredYes_data()
    {
        QTest::addColumn<bool>("startSucceeds");
        QTest::newRow("uninstaller started") << true;
        QTest::newRow("uninstaller missing") << false;
    }
    void uninstallAnsweredYes()
    {
        QFETCH(bool, startSucceeds);
        m_dialogs.answer = Dialogs::Answer::Yes;
        m_starter.succeed = startSucceeds;
        m_form->mnuUninstallBrevlo->trigger();

        QCOMPARE(m_starter.started.size(), 1);
        const QString program = m_dir.path() + QStringLiteral("/" BREVLO_HELPER_DIR "/VORPX.EXE");
        QCOMPARE(m_starter.started[0], (QStringList{program, QStringLiteral("/REMOVE")}));
        // The switch is a slash and six letters.
        QVERIFY(QRegularExpression(QStringLiteral("^/[A-Za-z]{6}$")).match(m_starter.started[0][1]).hasMatch());
        // The program ends at once, without unloading the window: no close
        // event, no settings written, and a failed start is not reported.
        QCOMPARE(m_log, QStringList{QStringLiteral("end")});
        QCOMPARE(m_dialogs.messages.size(), 1);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("QZ.ini"))));
    }

    // A change whose save had failed gets its last try before the program
    // ends for the uninstaller, which keeps the records.
    void uninstallSavesALeftOverChange()
    {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("list.dat")));  // the save cannot write
        QVERIFY(m_store->AppendRecord(QStringLiteral("kept"), QStringLiteral("safe")));
        QVERIFY(!m_store->SaveRecords().ok);
        QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("list.dat")));

        m_dialogs.answer = Dialogs::Answer::Yes;
        m_form->mnuUninstallBrevlo->trigger();
        QCOMPARE(m_starter.started.size(), 1);
        QCOMPARE(m_log, QStringList{QStringLiteral("end")});
        QFile file(m_dir.filePath(QStringLiteral("list.dat")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(" 1 \r\nkept\r\nsafe\r\n"));
        QFile::remove(file.fileName());
    }

    // --- Exit ----------------------------------------------------------

    void exitUnloadsThenEnds()
    {
        m_form->mnuExit->trigger();
        QCOMPARE(m_log, (QStringList{QStringLiteral("close"), QStringLiteral("end")}));
        QVERIFY(!m_form->isVisible());
        QVERIFY(m_dialogs.messages.isEmpty());
        QVERIFY(m_starter.started.isEmpty());
    }

    // Runs last: the real way of ending marks the program as ending for
    // good. Every other window closes with the program: the real about box
    // and instruction viewer, opened from the menu, and any other.
    void exitClosesOtherWindows()
    {
        Services::setTerminator(nullptr);
        QWidget other;
        other.setWindowTitle(QStringLiteral("Other"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        m_form->mnuAbout->trigger();
        m_form->mnuInstructions->trigger();
        const QPointer<AboutBox> about = AboutBox::loaded();
        const QPointer<HelpForm> viewer = HelpForm::loaded();
        QVERIFY(about && viewer);
        QVERIFY(QTest::qWaitForWindowExposed(about) && QTest::qWaitForWindowExposed(viewer));

        // The program's event loop ends with the exit code 0.
        int loopEnded = -1;
        QTimer::singleShot(0, m_form->mnuExit, &QAction::trigger);
        QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
        loopEnded = QCoreApplication::exec();
        QCOMPARE(loopEnded, 0);
        QVERIFY(Services::terminator().isEnding());
        QCOMPARE(m_log, QStringList{QStringLiteral("close")});
        QVERIFY(!m_form->isVisible());
        QVERIFY(!other.isVisible());
        QVERIFY(about && !about->isVisible());
        QVERIFY(viewer && !viewer->isVisible());
    }
};

QTEST_MAIN(TestMainCommands)
#include "tst_maincommands.moc"
