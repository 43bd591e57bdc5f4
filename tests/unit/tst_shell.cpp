// The shell's helpers: FileExists, the centring arithmetic, the version
// text and the program's folders.
#include "app/AppGlobals.h"
#include "app/CenterForm.h"
#include "platform/FileExists.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Checks file lookup, window centring, the version text and the folder globals. The two
// table-driven tests take their rows from the matching _data slots; the file rows point at real
// entries that are created in a temporary folder while the table is built. The folder test works
// on shared state instead: it sets the program folder, calls InitApplication to derive the globals
// from it, and clears the setting at the end.
class TestShell : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString make(const QString &name, QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = m_dir.path() + u'/' + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        f.close();
        // Rights are set only after the write, since a file made with none could not be opened for
        // writing by an ordinary user.
        QFile::setPermissions(path, perms);
        return path;
    }

private slots:
    void fileExists_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("exists");
        const QString d = m_dir.path();
        QDir(d).mkdir(QStringLiteral("folder"));
        QDir(d).mkdir(QStringLiteral("locked"));
        QTest::newRow("plain file") << make(QStringLiteral("list.dat")) << true;
        QTest::newRow("hidden file") << make(QStringLiteral(".hidden")) << true;
        QTest::newRow("read-only file") << make(QStringLiteral("ro"), QFile::ReadOwner) << true;
        // Finding a file needs no right to read it, only to pass through its folder.
        QTest::newRow("no rights at all") << make(QStringLiteral("none"), {}) << true;
        QTest::newRow("trailing NUL") << make(QStringLiteral("nul")) + QChar(u'\0') << true;
        QTest::newRow("missing, trailing NUL") << d + QStringLiteral("/gone") + QChar(u'\0') << false;
        QTest::newRow("folder") << d + QStringLiteral("/folder") << false;
        QTest::newRow("folder with slash") << d + QStringLiteral("/folder/") << false;
        QTest::newRow("missing") << d + QStringLiteral("/missing") << false;
        QTest::newRow("missing folder on the way") << d + QStringLiteral("/nope/list.dat") << false;
        QTest::newRow("a file on the way") << make(QStringLiteral("plain")) + QStringLiteral("/x") << false;
        QTest::newRow("empty path") << QString() << false;
        // The part before the NUL names the file made in the first row, so a lookup that stopped
        // at the NUL would wrongly find it.
        QTest::newRow("NUL inside the name") << d + QStringLiteral("/list.dat") + QChar(u'\0') + u'x' << false;
        // A name too long for the lookup falls back to opening, which fails
        // for a cause other than "not found": the name counts as present.
        QTest::newRow("name too long") << d + u'/' + QString(300, u'a') << true;
    }
    void fileExists()
    {
        QFETCH(QString, path);
        QFETCH(bool, exists);
        QCOMPARE(FileExists(path), exists);
    }

    void centeredPosition_data()
    {
        QTest::addColumn<double>("screenW");
        QTest::addColumn<double>("screenH");
        QTest::addColumn<double>("winW");
        QTest::addColumn<double>("winH");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("plain") << 19200.0 << 14400.0 << 7200.0 << 4400.0 << 6000 << 5000;
        // 201 / 2 = 100.5 goes down to the even 100, while 203 / 2 = 101.5 in the next row goes up
        // to 102.
        QTest::newRow("half to even below") << 201.0 << 201.0 << 0.0 << 0.0 << 100 << 100;
        QTest::newRow("half to even above") << 203.0 << 203.0 << 0.0 << 0.0 << 102 << 102;
        QTest::newRow("not a half") << 200.6 << 200.4 << 0.0 << 0.0 << 100 << 100;
        // (9000 - 12000) / 2 = -1500 is held at 0, and the height is still centred on its own:
        // (9000 - 3000) / 2 = 3000.
        QTest::newRow("wider than the screen") << 9000.0 << 9000.0 << 12000.0 << 3000.0 << 0 << 3000;
        QTest::newRow("taller than the screen") << 9000.0 << 9000.0 << 3000.0 << 9001.0 << 3000 << 0;
        // Half of 100000 is 50000, which is held at 32767, the largest signed 16-bit value.
        QTest::newRow("beyond 16 bits") << 100000.0 << 100000.0 << 0.0 << 0.0 << 32767 << 32767;
    }
    void centeredPosition()
    {
        QFETCH(double, screenW);
        QFETCH(double, screenH);
        QFETCH(double, winW);
        QFETCH(double, winH);
        QFETCH(int, left);
        QFETCH(int, top);
        // The leading :: is needed because the test slot of the same name hides the free function.
        const CenteredPosition p = ::centeredPosition(screenW, screenH, winW, winH);
        QCOMPARE(int(p.left), left);
        QCOMPARE(int(p.top), top);
    }

    void versionText() { QCOMPARE(BuildVersionText(), QStringLiteral("2.2.0")); }

    void foldersEndInOneSlash()
    {
        Folders::setProgramFolderPathForTesting(QStringLiteral("/opt/brevlo"));
        // Must follow the folder setting, as the globals compared below are filled from it here.
        InitApplication();
        QCOMPARE(AppFolder, QStringLiteral("/opt/brevlo/"));
        QCOMPARE(WindowsFolder, QStringLiteral("/opt/brevlo/helpers/"));
        // At the root the folder's own slash stays and one more is added.
        Folders::setProgramFolderPathForTesting(QStringLiteral("/"));
        InitApplication();
        QCOMPARE(AppFolder, QStringLiteral("//"));
        // Compared with Qt's own answer rather than with true, so the test also holds on a system
        // that lacks this file.
        QVERIFY(FileExists(AppFolder + QStringLiteral("etc/hostname"))
                == QFile::exists(QStringLiteral("/etc/hostname")));
        Folders::setProgramFolderPathForTesting(QString());
    }
};

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
