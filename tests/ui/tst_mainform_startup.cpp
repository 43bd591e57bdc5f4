// The main window's startup with the record file as the user left it: a
// good file loads silently, a missing one is an empty store, and a file that
// does not read back whole is reported once and kept aside.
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
};

QTEST_MAIN(TestMainFormStartup)
#include "tst_mainform_startup.moc"
