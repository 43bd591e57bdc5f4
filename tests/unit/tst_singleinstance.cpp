// One program per program folder, between real processes: the probe,
// copied into folders of the test's own, claims its folder as the program
// does at its start.
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QScopeGuard>
#include <QSignalSpy>

#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A connection to the channel at `path`, or -1; without waiting.
int connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(),
                size_t(qMin<qsizetype>(encoded.size(), sizeof address.sun_path - 1)));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A wait that only catches a hang: nothing here is timed, every wait is
// for an event.
constexpr int kHangMs = 60000;

// Whether the other end closed the connection within `ms`.
bool closedByPeer(int fd, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(ms)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
        }
    }
    return false;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                   .size());
}
}

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_runtime;  // the user's runtime folder, for the probes
    QString m_tmp;  // the folder for temporary files, for the probes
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
        if (m_runtime.isEmpty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("TMPDIR"), m_tmp);
        process->setProcessEnvironment(env);
        process->start(programFolder + QStringLiteral("/brevlo_probe"), {QStringLiteral("hold")});
        m_running.push_back(std::move(process));
        return m_running.back().get();
    }

    // A start that ends, while the events of this process (the first
    // program's listener among them) go on: what it printed.
    struct Ended
    {
        QString said;
        QString why;  // its error output
    };
    static Ended ended(QProcess *p)
    {
        QElapsedTimer t;
        t.start();
        while (p->state() != QProcess::NotRunning && !t.hasExpired(kHangMs))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return {QString::fromUtf8(p->readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p->readAllStandardError())};
    }
    QString startAgain(const QString &programFolder) { return ended(start(programFolder)).said; }

    // The next line the probe prints.
    static QString nextLine(QProcess *p)
    {
        QElapsedTimer t;
        t.start();
        while (!p->canReadLine() && p->state() != QProcess::NotRunning && !t.hasExpired(kHangMs))
            p->waitForReadyRead(100);
        return QString::fromUtf8(p->readLine()).trimmed();
    }

    static QStringList contents(const QString &path)
    {
        QStringList entries;
        for (const QFileInfo &fi :
             QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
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
        // A temporary folder for each case, since a case may leave another
        // user's folder in it.
        static int cases = 0;
        m_tmp = m_dir.path() + QStringLiteral("/tmp%1").arg(++cases);
        QDir().mkpath(m_tmp);
        qputenv("XDG_RUNTIME_DIR", m_runtime.toUtf8());
        qputenv("TMPDIR", m_tmp.toUtf8());
    }

    void cleanup()
    {
        for (auto &p : m_running) {
            p->kill();
            p->waitForFinished(kHangMs);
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
            QVERIFY(second->waitForFinished(kHangMs));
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
        QVERIFY(late->waitForFinished(kHangMs));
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
        QVERIFY(first->waitForFinished(kHangMs));
        QVERIFY(QFileInfo::exists(a + QStringLiteral("/.brevlo.lock")));

        // A start that waited for the lock would end "no answer".
        QProcess *next = start(a);
        QCOMPARE(nextLine(next), QStringLiteral("first"));
        QProcess *later = start(a);
        QVERIFY(later->waitForFinished(kHangMs));
        QCOMPARE(QString::fromUtf8(later->readAllStandardOutput()).trimmed(), QStringLiteral("forwarded"));
        QCOMPARE(nextLine(next), QStringLiteral("activated"));
    }

    // What a connection has sent so far comes to: one short line.
    void requestsAreOneShortLine_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("request");
        using R = SingleInstance::Request;
        QTest::newRow("nothing yet") << QByteArray() << int(R::Incomplete);
        QTest::newRow("half a line") << QByteArray("activ") << int(R::Incomplete);
        QTest::newRow("the line") << QByteArray("activate\n") << int(R::Activate);
        QTest::newRow("the line and more") << QByteArray("activate\nactivate\n") << int(R::Activate);
        QTest::newRow("with CR") << QByteArray("activate\r\n") << int(R::Invalid);
        QTest::newRow("another word") << QByteArray("quit\n") << int(R::Invalid);
        QTest::newRow("a NUL inside") << QByteArray("activ\0ate\n", 10) << int(R::Invalid);
        QTest::newRow("255 bytes, no line") << QByteArray(255, 'a') << int(R::Incomplete);
        QTest::newRow("256 bytes, no line") << QByteArray(256, 'a') << int(R::Invalid);
        QTest::newRow("line ends past 256") << QByteArray(256, 'a') + '\n' << int(R::Invalid);
    }
    void requestsAreOneShortLine()
    {
        QFETCH(QByteArray, received);
        QFETCH(int, request);
        QCOMPARE(int(SingleInstance::parseRequest(received)), request);
    }

    // Abuse of the channel: connections that send too much, say nothing,
    // come in floods or find no descriptor left, and the socket or its
    // whole folder removed. Each connection is dropped, nothing is buffered
    // beyond a line, a start that is not taken hears no answer and says
    // so, and a start afterwards is forwarded.
    void theChannelSurvivesAbuse_data()
    {
        QTest::addColumn<QString>("abuse");
        QTest::newRow("a 10 MB request") << QStringLiteral("huge");
        QTest::newRow("a connection that says nothing") << QStringLiteral("silent");
        QTest::newRow("a flood of idle connections") << QStringLiteral("flood");
        QTest::newRow("no descriptor left") << QStringLiteral("descriptors");
        QTest::newRow("the socket removed") << QStringLiteral("removed");
        QTest::newRow("the folder of the socket removed") << QStringLiteral("folder removed");
    }
    void theChannelSurvivesAbuse()
    {
        QFETCH(QString, abuse);
        const QString a = folder(QStringLiteral("abused-") + abuse);
        // Connections that stay open until the program has ended, which
        // then lets go of every one it holds.
        std::vector<int> flood;
        const auto closeFlood = qScopeGuard([&flood] {
            for (const int fd : flood)
                ::close(fd);
        });
        if (abuse == u"folder removed") {
            // The folder the program makes itself, where there is no
            // runtime folder.
            m_runtime.clear();
            qunsetenv("XDG_RUNTIME_DIR");
        }
        SingleInstance holder(a, QFile::encodeName(a));
        QCOMPARE(holder.claim(0), SingleInstance::Outcome::First);
        QSignalSpy activated(&holder, &SingleInstance::activationRequested);
        const QString channel = holder.channelPath();
        QVERIFY(channel.startsWith(m_runtime.isEmpty() ? m_tmp + QStringLiteral("/brevlo-") : m_runtime));
        const auto isSocket = [&channel] {
            struct stat st
            {
            };
            return ::lstat(QFile::encodeName(channel).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
        };

        if (abuse == u"huge") {
            const QByteArray request(10 * 1024 * 1024, 'a');
            const qint64 before = residentKb();
            const int fd = connectTo(channel);
            QVERIFY(fd >= 0);
            qsizetype sent = 0;
            QElapsedTimer t;
            t.start();
            // Until the listener stops reading: it drops the connection.
            while (sent < request.size() && !t.hasExpired(kHangMs)) {
                const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent),
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0)
                    sent += n;
                else if (errno != EAGAIN)
                    break;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            QVERIFY2(sent < request.size(), "the whole request was taken");
            QVERIFY(closedByPeer(fd, kHangMs));
            ::close(fd);
            const qint64 grown = residentKb() - before;
            QVERIFY2(grown < 2048, qPrintable(QStringLiteral("%1 kB more").arg(grown)));
        } else if (abuse == u"silent") {
            const int fd = connectTo(channel);
            QVERIFY(fd >= 0);
            QCOMPARE(::send(fd, "acti", 4, MSG_NOSIGNAL), ssize_t(4));
            QVERIFY(closedByPeer(fd, kHangMs));
            ::close(fd);
            QCOMPARE(activated.count(), 0);
        } else if (abuse == u"flood") {
            // Held open, never a word: the newest start still gets through
            // while they stay.
            for (int i = 0; i < 300; ++i) {
                const int fd = connectTo(channel);
                if (fd >= 0)
                    flood.push_back(fd);
                if (i % 10 == 0)
                    QCoreApplication::processEvents();
            }
            QVERIFY(flood.size() > 20);
            QCOMPARE(startAgain(a), QStringLiteral("forwarded"));
            QVERIFY(activated.count() == 1 || activated.wait(kHangMs));
            activated.clear();
        } else if (abuse == u"descriptors") {
            // As under a low `ulimit -n`: the process has a few descriptors
            // to spare, and connections take them all for a while.
            rlimit was{};
            QVERIFY(::getrlimit(RLIMIT_NOFILE, &was) == 0);
            rlimit low = was;
            low.rlim_cur = rlim_t(openDescriptors() + 12);
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
            std::vector<int> clients;
            for (int i = 0; i < 200; ++i) {
                const int fd = connectTo(channel);
                if (fd >= 0)
                    clients.push_back(fd);
                QCoreApplication::processEvents();
            }
            QTest::qWait(300);
            for (const int fd : clients)
                ::close(fd);
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &was) == 0);
        } else if (abuse == u"removed") {
            QVERIFY(QFile::remove(channel));
            QTRY_VERIFY_WITH_TIMEOUT(isSocket(), kHangMs);
        } else if (abuse == u"folder removed") {
            QVERIFY(QDir(QFileInfo(channel).path()).removeRecursively());
            QTRY_VERIFY_WITH_TIMEOUT(isSocket(), kHangMs);
            QCOMPARE(QFileInfo(QFileInfo(channel).path()).permissions() & 0x0077, QFile::Permissions());
        }

        // A start now is forwarded.
        QCOMPARE(startAgain(a), QStringLiteral("forwarded"));
        QVERIFY(activated.count() == 1 || activated.wait(kHangMs));
        QCOMPARE(activated.count(), 1);
    }

    // A program that holds the folder but does not take the request: a
    // second start says "no answer" and why, never that it was forwarded.
    void anUnansweredStartSaysSo_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::newRow("the line read, no answer") << true;
        QTest::newRow("the connection never taken") << false;
    }
    void anUnansweredStartSaysSo()
    {
        QFETCH(bool, reads);
        const QString a = folder(QStringLiteral("unanswered-%1").arg(reads));
        // The folder held by this process, and its channel a plain socket.
        QLockFile lock(a + QStringLiteral("/.brevlo.lock"));
        QVERIFY(lock.tryLock(0));
        const QString channel = SingleInstance(a, QFile::encodeName(a)).channelPath();
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const auto closing = qScopeGuard([listening] { ::close(listening); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(channel);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        QVERIFY(::listen(listening, 4) == 0);

        QProcess *second = start(a);
        QByteArray heard;
        QElapsedTimer t;
        t.start();
        while (second->state() != QProcess::NotRunning && !t.hasExpired(kHangMs)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!reads)
                continue;
            const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            char buffer[64];
            pollfd p{fd, POLLIN, 0};
            while (!heard.endsWith('\n') && ::poll(&p, 1, kHangMs) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                heard.append(buffer, n);
            }
            ::close(fd);
        }
        const Ended e = ended(second);
        QCOMPARE(e.said, QStringLiteral("no answer"));
        if (reads) {
            QCOMPARE(heard, QByteArray("activate\n"));
            QVERIFY2(e.why.contains(QStringLiteral("without taking it")), qPrintable(e.why));
        } else {
            QVERIFY2(e.why.contains(QStringLiteral("gave no answer")), qPrintable(e.why));
        }
    }

    // A program folder renamed while its program runs: the program keeps
    // its channel under the old name, and a start in the folder under its
    // new name says at once why it cannot reach it, rather than wait for a
    // channel that will never come.
    void aRenamedFolderIsToldAtOnce()
    {
        const QString a = folder(QStringLiteral("before-renaming"));
        QProcess *first = start(a);
        QCOMPARE(nextLine(first), QStringLiteral("first"));
        // Its lock taken longer ago than any start takes.
        QFile lock(a + QStringLiteral("/.brevlo.lock"));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        lock.close();
        const QString b = m_dir.path() + QStringLiteral("/renamed");
        QVERIFY(QDir().rename(a, b));
        const Ended e = ended(start(b));
        QCOMPARE(e.said, QStringLiteral("no answer"));
        QVERIFY2(e.why.contains(QStringLiteral("renamed or moved")), qPrintable(e.why));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Where the folder for temporary files cannot be used (it names a
    // file) and there is no runtime folder, the channel lies in
    // /tmp/brevlo-<uid>, and a second start reaches the first there.
    void theChannelFallsBackToTmp()
    {
        m_runtime.clear();
        qunsetenv("XDG_RUNTIME_DIR");
        m_tmp = m_dir.path() + QStringLiteral("/a-file");
        QFile file(m_tmp);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
        const QString a = folder(QStringLiteral("fallback"));
        SingleInstance holder(a, QFile::encodeName(a));
        QCOMPARE(holder.claim(0), SingleInstance::Outcome::First);
        QSignalSpy activated(&holder, &SingleInstance::activationRequested);
        QCOMPARE(QFileInfo(holder.channelPath()).path(), QStringLiteral("/tmp/brevlo-%1").arg(::geteuid()));
        QCOMPARE(startAgain(a), QStringLiteral("forwarded"));
        QVERIFY(activated.count() == 1 || activated.wait(kHangMs));
    }

    // Where the runtime folder's path is too long for a socket, another
    // user can neither take the channel's name nor its folder: a second
    // start reaches the first or, where the folder is another user's,
    // sends nothing to anyone and says why.
    void anotherUserCannotTakeTheChannel_data()
    {
        QTest::addColumn<QString>("squat");
        QTest::newRow("the name in the abstract namespace") << QStringLiteral("abstract");
        QTest::newRow("the private folder") << QStringLiteral("folder");
    }
    void anotherUserCannotTakeTheChannel()
    {
        QFETCH(QString, squat);
        if (::geteuid() != 0)
            QSKIP("running a squatter as another user (uid 65534) needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is not installed");
        m_runtime += u'/' + QString(120, u'r');
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The stranger may pass through the test's folder, and write in its
        // temporary folder, as in /tmp.
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_tmp).constData(), 01777) == 0);
        const QString squatter = m_tmp + QStringLiteral("/squatter");
        QVERIFY(QFile::copy(QStringLiteral(BREVLO_PROBE), squatter));
        QVERIFY(::chmod(QFile::encodeName(squatter).constData(), 0755) == 0);

        const QString a = folder(QStringLiteral("squatted-") + squat);
        const QString name = SingleInstance::channelName(QFile::encodeName(QFileInfo(a).canonicalFilePath()));
        QString where;
        if (squat == u"abstract") {
            where = QStringLiteral("@brevlo-%1-").arg(::geteuid()) + name;
        } else {
            const QString taken = m_tmp + QStringLiteral("/brevlo-%1").arg(::geteuid());
            QProcess mk;
            mk.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral("mkdir"), QStringLiteral("-m"),
                      QStringLiteral("0777"), taken});
            QVERIFY(mk.waitForFinished(kHangMs));
            QCOMPARE(mk.exitCode(), 0);
            where = taken + u'/' + name;
        }
        auto stranger = std::make_unique<QProcess>();
        stranger->start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), squatter, QStringLiteral("squat"), where});
        QProcess *s = stranger.get();
        m_running.push_back(std::move(stranger));
        QCOMPARE(nextLine(s), QStringLiteral("listening"));

        QProcess *first = start(a);
        QCOMPARE(nextLine(first), QStringLiteral("first"));
        // Where the folder in the folder for temporary files is taken, the
        // one in /tmp serves.
        QProcess *second = start(a);
        QVERIFY(second->waitForFinished(kHangMs));
        QCOMPARE(QString::fromUtf8(second->readAllStandardOutput()).trimmed(), QStringLiteral("forwarded"));
        QCOMPARE(nextLine(first), QStringLiteral("activated"));
        s->waitForReadyRead(300);
        QVERIFY2(!s->canReadLine(), qPrintable(QString::fromUtf8(s->readAll())));
    }

    // A program that holds its folder and has nothing to do is never woken:
    // no clock runs for the channel. Nothing is timed here; the look spans
    // a few seconds only because that is where a clock would show.
    void theIdleHolderSleeps()
    {
        QProcess *first = start(folder(QStringLiteral("idle")));
        QCOMPARE(nextLine(first), QStringLiteral("first"));
        const QString tasks = QStringLiteral("/proc/%1/task").arg(first->processId());
        const auto switches = [&tasks] {
            qint64 sum = 0;
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile status(tasks + u'/' + task + QStringLiteral("/status"));
                if (!status.open(QIODevice::ReadOnly))
                    continue;
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.contains("ctxt_switches:"))
                        sum += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
            return sum;
        };
        // Once every thread of it waits (it printed before its loop began).
        const auto asleep = [&tasks] {
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile stat(tasks + u'/' + task + QStringLiteral("/stat"));
                if (!stat.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray text = stat.readAll();
                if (text.mid(text.lastIndexOf(')') + 2, 1) != "S")
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(asleep(), kHangMs);
        const qint64 before = switches();
        QTest::qWait(3000);
        QCOMPARE(switches() - before, qint64(0));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Before the uninstaller starts, the program gives its folder up: no lock
    // file is left, and a start in the folder is the first one again.
    void releaseLeavesTheFolderFree()
    {
        const QString a = folder(QStringLiteral("released"));
        SingleInstance holder(a, QFile::encodeName(a));
        QCOMPARE(holder.claim(0), SingleInstance::Outcome::First);
        QVERIFY(QFileInfo::exists(a + QStringLiteral("/.brevlo.lock")));
        QCOMPARE(startAgain(a), QStringLiteral("forwarded"));

        SingleInstance::releaseHeld();
        QVERIFY(!QFileInfo::exists(a + QStringLiteral("/.brevlo.lock")));
        QProcess *next = start(a);
        QCOMPARE(nextLine(next), QStringLiteral("first"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
