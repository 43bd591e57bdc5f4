// The program folder is the folder of the executable's real path, in the
// file system's own bytes: a folder whose name is not valid UTF-8 is still
// the one whose files are read and written, and no other folder stands in
// for it.
#include "platform/Folders.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray readBytes(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool writeBytes(const QByteArray &path, const QByteArray &bytes, mode_t mode = 0600)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

const QByteArray kMarker(" 1 \r\nmarker\r\nhere\r\n");

// QTemporaryDir cannot remove what it cannot name: a folder named in
// bytes that are not UTF-8 is removed by its bytes.
void removeTree(const QByteArray &root)
{
    ::nftw(
        root.constData(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}
}

class TestProgramFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray base() const { return QFile::encodeName(m_dir.path()); }

private slots:
    void folderOfExecutable_data()
    {
        QTest::addColumn<QByteArray>("executable");
        QTest::addColumn<bool>("found");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("relative") << QByteArray("program/brevlo") << false;
        QTest::newRow("folder that is not there") << QByteArray("/no/such/folder/brevlo") << false;
        QTest::newRow("the root") << QByteArray("/brevlo") << true;
        QTest::newRow("plain folder") << QByteArray("/tmp/brevlo") << true;
    }
    void folderOfExecutable()
    {
        QFETCH(QByteArray, executable);
        QFETCH(bool, found);
        const Folders::ProgramFolder folder = Folders::folderOfExecutable(executable);
        QCOMPARE(!folder.path.isEmpty(), found);
        if (found)
            QCOMPARE(QFile::encodeName(folder.path),
                     executable.left(qMax<qsizetype>(1, executable.lastIndexOf('/'))));
    }

    // A Latin-1 "é" in the folder's name: the path given for it reaches
    // exactly that folder, and the user reads the name as it was meant.
    void latin1FolderName()
    {
        const QByteArray folder = base() + "/caf\xe9";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const auto removed = qScopeGuard([&] { removeTree(folder); });
        QVERIFY(writeBytes(folder + "/marker", "x"));
        const Folders::ProgramFolder found = Folders::folderOfExecutable(folder + "/brevlo");
        QCOMPARE(found.realPath, folder);
        QVERIFY(!found.path.isEmpty());
        QVERIFY(QFile::exists(found.path + QStringLiteral("/marker")));
        QCOMPARE(found.displayPath, m_dir.path() + QStringLiteral("/caf\u00e9"));
    }

    // The probe started from such a folder, directly or through a link in
    // another folder, loads and saves the list.dat of that folder.
    void programInALatin1Folder_data()
    {
        QTest::addColumn<QByteArray>("name");  // the program folder's name, in bytes
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("Latin-1 name") << QByteArray("caf\xe9") << false;
        QTest::newRow("Latin-1 name, started through a link") << QByteArray("caf\xe9") << true;
        QTest::newRow("UTF-8 name") << QByteArray("caf\xc3\xa9") << false;
    }
    void programInALatin1Folder()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, throughLink);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        const QByteArray folder = root + '/' + name;
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const auto removed = qScopeGuard([&] { removeTree(folder); });
        QFile probe(QStringLiteral(BREVLO_PROBE));
        QVERIFY(probe.open(QIODevice::ReadOnly));
        QVERIFY(writeBytes(folder + "/brevlo_probe", probe.readAll(), 0755));
        QVERIFY(writeBytes(folder + "/list.dat", kMarker));

        // QProcess names programs by QString, which cannot hold these bytes:
        // the probe is reached through an open handle of its folder, or
        // through a link with a plain name.
        const int handle = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(handle >= 0);
        QString program = QStringLiteral("/proc/%1/fd/%2/brevlo_probe").arg(::getpid()).arg(handle);
        if (throughLink) {
            QVERIFY(::mkdir((root + "/elsewhere").constData(), 0700) == 0);
            QVERIFY(
                ::symlink((folder + "/brevlo_probe").constData(), (root + "/elsewhere/brevlo_probe").constData())
                == 0);
            program = dir.path() + QStringLiteral("/elsewhere/brevlo_probe");
        }
        QProcess run;
        run.setWorkingDirectory(dir.path());
        run.start(program, {QStringLiteral("records")});
        QVERIFY(run.waitForFinished(20000));
        ::close(handle);
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 qPrintable(out + QString::fromLocal8Bit(run.readAllStandardError())));
        QVERIFY2(out.contains(QStringLiteral("folder ") + dir.path() + QStringLiteral("/caf\u00e9\n")),
                 qPrintable(out));
        QCOMPARE(readBytes(folder + "/list.dat"),
                 QByteArray(" 2 \r\nmarker\r\nhere\r\nadded\r\nby the probe\r\n"));
        if (throughLink)
            QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/elsewhere/list.dat")));
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/list.dat")));
    }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
