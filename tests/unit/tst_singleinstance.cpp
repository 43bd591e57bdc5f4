// One program per program folder, between real processes: the probe,
// copied into folders of the test's own, claims its folder as the program
// does at its start.
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <signal.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_runtime;  // the user's runtime folder, for the probes
    std::vector<std::unique_ptr<QProcess>> m_running;

    // A program folder of its own with the probe in it.
    QString folder(const QString &name)
    {
        const QString path = m_dir.path() + u'/' + name;
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(path);
            QFile::copy(QStringLiteral(BREVLO_PROBE), path + QStringLiteral("/brevlo_probe"));
        }
        return path;
    }

    QProcess *start(const QString &programFolder)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        process->setProcessEnvironment(env);
        process->start(programFolder + QStringLiteral("/brevlo_probe"), {QStringLiteral("hold")});
        m_running.push_back(std::move(process));
        return m_running.back().get();
    }

    // The next line the probe prints, within a few seconds.
    static QString nextLine(QProcess *p)
    {
        for (int i = 0; i < 100 && !p->canReadLine(); ++i)
            p->waitForReadyRead(100);
        return QString::fromUtf8(p->readLine()).trimmed();
    }

    static QStringList contents(const QString &path)
    {
        QStringList entries;
        for (const QFileInfo &fi : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            entries << fi.fileName() + u' ' + QString::number(fi.size()) + u' '
                    + fi.lastModified().toString(Qt::ISODateWithMs);
        return entries;
    }

private slots:
    void init()
    {
        m_runtime = m_dir.path() + QStringLiteral("/runtime");
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanup()
    {
        for (auto &p : m_running) {
            p->kill();
            p->waitForFinished(5000);
        }
        m_running.clear();
    }

    void channelNameFitsASocketPath()
    {
        const QString name = SingleInstance::channelName(QByteArrayLiteral("/opt/brevlo"));
        QCOMPARE(name.size(), 39);
        QVERIFY(name.startsWith(QStringLiteral("brevlo-")));
        QCOMPARE(SingleInstance::channelName(QByteArrayLiteral("/opt/brevlo")), name);
        QVERIFY(SingleInstance::channelName(QByteArrayLiteral("/opt/brevlo2")) != name);
    }

    // A second start in the folder reaches the first, asks it forward and
    // ends, having changed nothing in the folder; a start in another folder
    // runs beside them. Also where the runtime folder's path is too long
    // for a socket.
    void secondStartIsForwarded_data()
    {
        QTest::addColumn<int>("runtimeLength");
        QTest::newRow("runtime folder of a usual length") << 0;
        QTest::newRow("runtime folder too long for a socket path") << 120;
    }
    void secondStartIsForwarded()
    {
        QFETCH(int, runtimeLength);
        if (runtimeLength > 0) {
            m_runtime += u'/' + QString(runtimeLength, u'r');
            QDir().mkpath(m_runtime);
            QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString a = folder(QStringLiteral("a%1").arg(runtimeLength));
        QProcess *first = start(a);
        QCOMPARE(nextLine(first), QStringLiteral("first"));
        const QStringList before = contents(a);

        for (int again = 0; again < 2; ++again) {
            QProcess *second = start(a);
            QVERIFY(second->waitForFinished(10000));
            QCOMPARE(second->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(second->readAllStandardOutput()).trimmed(), QStringLiteral("forwarded"));
            QCOMPARE(nextLine(first), QStringLiteral("activated"));
        }
        QCOMPARE(contents(a), before);
        QCOMPARE(first->state(), QProcess::Running);

        // However long the first has run, its lock holds.
        QFile lock(a + QStringLiteral("/.brevlo.lock"));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        lock.close();
        QProcess *late = start(a);
        QVERIFY(late->waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(late->readAllStandardOutput()).trimmed(), QStringLiteral("forwarded"));
        QCOMPARE(nextLine(first), QStringLiteral("activated"));

        // Another installation is another program.
        QProcess *other = start(folder(QStringLiteral("b%1").arg(runtimeLength)));
        QCOMPARE(nextLine(other), QStringLiteral("first"));
        QCOMPARE(other->state(), QProcess::Running);
    }

    // A program killed while it held the folder leaves its lock and its
    // socket behind; the next start takes them over at once and is reached
    // in its turn.
    void lockOfAKilledProgramNeverBlocks()
    {
        const QString a = folder(QStringLiteral("killed"));
        QProcess *first = start(a);
        QCOMPARE(nextLine(first), QStringLiteral("first"));
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(a + QStringLiteral("/.brevlo.lock")));

        QElapsedTimer took;
        took.start();
        QProcess *next = start(a);
        QCOMPARE(nextLine(next), QStringLiteral("first"));
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        QProcess *later = start(a);
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(later->readAllStandardOutput()).trimmed(), QStringLiteral("forwarded"));
        QCOMPARE(nextLine(next), QStringLiteral("activated"));
    }

    // Before the uninstaller starts, the program gives its folder up: no lock
    // file is left, and a start in the folder is the first one again.
    void releaseLeavesTheFolderFree()
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.toUtf8());
        const QString a = folder(QStringLiteral("released"));
        SingleInstance holder(a, QFile::encodeName(a));
        QCOMPARE(holder.claim(0), SingleInstance::Outcome::First);
        QVERIFY(QFileInfo::exists(a + QStringLiteral("/.brevlo.lock")));
        QProcess *blocked = start(a);
        QVERIFY(blocked->waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(blocked->readAllStandardOutput()).trimmed(), QStringLiteral("forwarded"));

        SingleInstance::releaseHeld();
        QVERIFY(!QFileInfo::exists(a + QStringLiteral("/.brevlo.lock")));
        QProcess *next = start(a);
        QCOMPARE(nextLine(next), QStringLiteral("first"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
