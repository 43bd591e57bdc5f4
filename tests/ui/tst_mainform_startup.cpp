// The main window's startup with the record file as the user left it: a
// good file loads silently, a missing one is an empty store, a file that
// does not read back whole is reported once and kept aside, and one that is
// no regular file is reported and left alone. At the end, records that
// another program's list.dat no longer holds are kept, and the user told.
#include "../support/Recorders.h"

#include "platform/Folders.h"
#include "platform/Services.h"
#include "store/RecordStore.h"
#include "ui/main/MainForm.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestMainFormStartup : public QObject
{
    Q_OBJECT

    RecordingDialogs m_dialogs;

private slots:
    void initTestCase() { Services::setDialogs(&m_dialogs); }
    void cleanupTestCase()
    {
        Services::setDialogs(nullptr);
        Folders::setProgramFolderPathForTesting(QString());
    }

    void startup_data()
    {
        QTest::addColumn<QByteArray>("file");  // null: no list.dat at all
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("reported");
        QTest::newRow("good file") << QByteArray(" 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n") << 2 << false;
        QTest::newRow("no file") << QByteArray() << 0 << false;
        QTest::newRow("ends early") << QByteArray(" 3 \r\ncat\r\nTom\r\ndog\r\n") << 1 << true;
        QTest::newRow("no count") << QByteArray("cat\r\nTom\r\n") << 0 << true;
    }
    void startup()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, records);
        QFETCH(bool, reported);
        QTemporaryDir dir;
        Folders::setProgramFolderPathForTesting(dir.path());
        if (!file.isNull()) {
            QFile f(dir.filePath(QStringLiteral("list.dat")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        m_dialogs.messages.clear();

        RecordStore store;
        MainForm form(store);
        QCOMPARE(int(store.RecordCount()), records);
        QVERIFY(form.lblNomatchesFound->isHidden());

        const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("list.dat.damaged-*")});
        if (!reported) {
            QVERIFY(m_dialogs.messages.isEmpty());
            QVERIFY(kept.isEmpty());
            return;
        }
        QCOMPARE(m_dialogs.messages.size(), 1);
        const RecordedMessage &m = m_dialogs.messages.first();
        QCOMPARE(m.title, QStringLiteral("Brevlo"));
        QCOMPARE(m.icon, Dialogs::Icon::Exclamation);
        QVERIFY(m.text.contains(QStringLiteral("list.dat")));
        QCOMPARE(kept.size(), 1);
        QVERIFY2(m.text.contains(kept.first()), qPrintable(m.text));
        QFile copy(dir.filePath(kept.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), file);
    }

    // With the file read on a thread of its own while the window is made,
    // the window's load shows what it shows when it reads the file itself:
    // the same message, at the same step, and the same records.
    void earlyReadShowsWhatTheLoadShows_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("good file") << QByteArray(" 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n");
        QTest::newRow("ends early") << QByteArray(" 3 \r\ncat\r\nTom\r\ndog\r\n");
        QTest::newRow("no count") << QByteArray("cat\r\nTom\r\n");
        QTest::newRow("more lines than counted") << QByteArray(" 1 \r\ncat\r\nTom\r\ndog\r\nRex\r\n");
    }
    void earlyReadShowsWhatTheLoadShows()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir dir;
        Folders::setProgramFolderPathForTesting(dir.path());
        QFile f(dir.filePath(QStringLiteral("list.dat")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();

        QStringList seen[2];
        for (const bool early : {false, true}) {
            m_dialogs.messages.clear();
            RecordStore store;
            if (early)
                store.startLoading();
            MainForm form(store);
            QStringList &what = seen[early];
            for (const RecordedMessage &m : std::as_const(m_dialogs.messages))
                what << m.title + u'|' + QString::number(int(m.icon)) + u'|' + m.text;
            for (int n = 1; n <= store.RecordCount(); ++n)
                what << store.HandleText(n) + u':' + store.DataText(n);
            QVERIFY(form.Text1->text().isEmpty());
            QVERIFY(form.lblNomatchesFound->isHidden());
        }
        QCOMPARE(seen[true], seen[false]);
        // Either start kept the damaged file once, not once each.
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("list.dat.damaged-*")}).size() <= 1);
    }

    // A list.dat that is no regular file is never read, and the user hears
    // of it at once, not only when a change cannot be saved.
    void notARegularFileIsReportedAtStart()
    {
        QTemporaryDir dir;
        Folders::setProgramFolderPathForTesting(dir.path());
        const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("pipe")), dir.filePath(QStringLiteral("list.dat"))));
        m_dialogs.messages.clear();

        RecordStore store;
        MainForm form(store);
        QCOMPARE(store.RecordCount(), qint16(0));
        QCOMPARE(m_dialogs.messages.size(), 1);
        const RecordedMessage &m = m_dialogs.messages.first();
        QCOMPARE(m.title, QStringLiteral("Brevlo"));
        QCOMPARE(m.icon, Dialogs::Icon::Exclamation);
        QVERIFY2(m.text.contains(QStringLiteral("list.dat"))
                     && m.text.contains(QStringLiteral("not a regular file"))
                     && m.text.contains(QStringLiteral("named pipe")),
                 qPrintable(m.text));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("list.dat"))).isSymLink());
        struct stat st
        {
        };
        QVERIFY(::stat(pipe.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }

    void ownRecordsAreKeptAndToldAtTheEnd()
    {
        QTemporaryDir dir;
        Folders::setProgramFolderPathForTesting(dir.path());
        const QString list = dir.filePath(QStringLiteral("list.dat"));
        {
            QFile f(list);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(" 1 \r\ncat\r\nTom\r\n");
        }
        m_dialogs.messages.clear();
        RecordStore store;
        {
            MainForm form(store);
            form.show();
            QVERIFY(store.AppendRecord(QStringLiteral("dog"), QStringLiteral("Rex")));
            QVERIFY(store.SaveRecords().ok);
            const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
            QFile other(list + QStringLiteral(".new"));
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(theirs);
            other.close();
            QVERIFY(::rename(QFile::encodeName(list + QStringLiteral(".new")).constData(),
                             QFile::encodeName(list).constData())
                    == 0);
            QVERIFY(m_dialogs.messages.isEmpty());
            form.close();
            QFile back(list);
            QVERIFY(back.open(QIODevice::ReadOnly));
            QCOMPARE(back.readAll(), theirs);
        }
        const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("list.dat.brevlo-*")});
        QCOMPARE(kept.size(), 1);
        QFile copy(dir.filePath(kept.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), store.serialize());
        QCOMPARE(m_dialogs.messages.size(), 1);
        const RecordedMessage &m = m_dialogs.messages.first();
        QCOMPARE(m.title, QStringLiteral("Brevlo"));
        QCOMPARE(m.icon, Dialogs::Icon::Exclamation);
        QVERIFY2(m.text.contains(Folders::shownPath(list)) && m.text.contains(kept.first()), qPrintable(m.text));
    }

    // A save killed between its swap and the keeping of what it swapped
    // out left another program's version under a swap name: the start
    // keeps it and says so, naming the copy.
    void aVersionAnInterruptedSaveLeftIsKeptAndTold()
    {
        QTemporaryDir dir;
        Folders::setProgramFolderPathForTesting(dir.path());
        const QByteArray ours(" 1 \r\ncat\r\nTom\r\n");
        const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("list.dat"), ours},
                                          std::pair{QStringLiteral("list.dat.brevlo-swap-Ab12Cd"), theirs}}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        m_dialogs.messages.clear();

        RecordStore store;
        MainForm form(store);
        QCOMPARE(store.RecordCount(), qint16(1));
        const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("list.dat.changed-*")});
        QCOMPARE(kept.size(), 1);
        QFile copy(dir.filePath(kept.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), theirs);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("list.dat.brevlo-swap-Ab12Cd"))));
        QCOMPARE(m_dialogs.messages.size(), 1);
        const RecordedMessage &m = m_dialogs.messages.first();
        QCOMPARE(m.icon, Dialogs::Icon::Exclamation);
        QVERIFY2(m.text.contains(kept.first()) && m.text.contains(QStringLiteral("interrupted")),
                 qPrintable(m.text));
    }

    // What interrupted saves of list.dat and QZ.ini left goes at the start,
    // silently; files that only look alike stay.
    void leftoversOfInterruptedSavesGoAtStart()
    {
        QTemporaryDir dir;
        Folders::setProgramFolderPathForTesting(dir.path());
        const QStringList leftovers = {QStringLiteral("list.dat.brevlo-save-Ab12Cd"),
                                       QStringLiteral("QZ.ini.brevlo-save-Xy12Zw")};
        const QStringList others = {QStringLiteral("list.dat.backup"), QStringLiteral("QZ.ini.backup"),
                                    QStringLiteral("QZ.ini.brevlo-save-Xy12Z")};
        for (const QString &name : leftovers + others) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(" 1 \r\nh\r\nd\r\n");
        }
        m_dialogs.messages.clear();

        RecordStore store;
        MainForm form(store);
        QVERIFY(m_dialogs.messages.isEmpty());
        for (const QString &name : leftovers)
            QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    }
};

QTEST_MAIN(TestMainFormStartup)
#include "tst_mainform_startup.moc"
