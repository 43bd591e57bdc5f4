// The check of the session bus before Qt starts: which socket an address
// names, whether a bus there answers within the bound, and what the start
// makes of it.
#include "platform/SessionBus.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

Q_DECLARE_METATYPE(std::optional<SessionBus::Socket>)

namespace {
// A unix socket listening at path that, once a client has written, answers
// with reply; with an empty reply it hangs up, and with none it never
// answers (as a bus whose process is stopped: the kernel still takes the
// connection).
class FakeBus
{
public:
    enum class Does { Answer, HangUp, Nothing };

    FakeBus(const QByteArray &path, Does does)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0)
            qFatal("cannot listen at %s", path.constData());
        if (does == Does::Nothing)
            return;
        m_server = std::thread([this, does] {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[256];
            (void)::recv(client, buffer, sizeof buffer, 0);
            if (does == Does::Answer)
                (void)::send(client, "OK 0123\r\n", 9, MSG_NOSIGNAL);
            ::close(client);
        });
    }
    ~FakeBus()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_server.joinable())
            m_server.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::thread m_server;
};

// Sets an environment variable for the scope, and puts back what was there.
class Variable
{
public:
    Variable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Variable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};
}

class TestSessionBus : public QObject
{
    Q_OBJECT

private slots:
    void socketOf_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("name");  // empty: no socket to ask
        QTest::addColumn<bool>("abstract");
        QTest::newRow("path") << QByteArray("unix:path=/run/user/1000/bus") << QByteArray("/run/user/1000/bus")
                              << false;
        QTest::newRow("path with guid")
            << QByteArray("unix:guid=ab12,path=/tmp/b") << QByteArray("/tmp/b") << false;
        QTest::newRow("escaped path") << QByteArray("unix:path=/tmp/a%20b%2cc") << QByteArray("/tmp/a b,c")
                                      << false;
        QTest::newRow("abstract") << QByteArray("unix:abstract=/tmp/dbus-x,guid=1") << QByteArray("/tmp/dbus-x")
                                  << true;
        QTest::newRow("the first of a list")
            << QByteArray("unix:path=/a;unix:path=/b") << QByteArray("/a") << false;
        QTest::newRow("tcp") << QByteArray("tcp:host=localhost,port=1") << QByteArray() << false;
        QTest::newRow("tcp first") << QByteArray("tcp:host=h,port=1;unix:path=/b") << QByteArray() << false;
        QTest::newRow("a folder for servers") << QByteArray("unix:tmpdir=/tmp") << QByteArray() << false;
        QTest::newRow("empty path") << QByteArray("unix:path=") << QByteArray() << false;
        QTest::newRow("none") << QByteArray() << QByteArray() << false;
    }
    void socketOf()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, name);
        QFETCH(bool, abstract);
        const std::optional<SessionBus::Socket> socket = SessionBus::socketOf(address);
        QCOMPARE(socket.has_value(), !name.isEmpty());
        if (socket) {
            QCOMPARE(socket->name, name);
            QCOMPARE(socket->abstract, abstract);
        }
    }

    // A bus that answers, one that hangs up, nothing at all at the path,
    // and one that takes the connection and never answers, which the
    // bound ends.
    void ask()
    {
        QTemporaryDir dir;
        const QByteArray live = QFile::encodeName(dir.filePath("live"));
        const QByteArray gone = QFile::encodeName(dir.filePath("gone"));
        const QByteArray silent = QFile::encodeName(dir.filePath("silent"));
        const QByteArray rude = QFile::encodeName(dir.filePath("rude"));
        const FakeBus answering(live, FakeBus::Does::Answer);
        const FakeBus stopped(silent, FakeBus::Does::Nothing);
        const FakeBus hangingUp(rude, FakeBus::Does::HangUp);
        QCOMPARE(SessionBus::ask({live}, 10000), SessionBus::Answer::Yes);
        QCOMPARE(SessionBus::ask({gone}, 10000), SessionBus::Answer::Refused);
        QCOMPARE(SessionBus::ask({rude}, 10000), SessionBus::Answer::Refused);
        QCOMPARE(SessionBus::ask({silent}, 200), SessionBus::Answer::Silent);
        QCOMPARE(SessionBus::ask({QByteArray(200, 'x')}, 200), SessionBus::Answer::Refused);  // too long a name
    }

    // The start goes without a bus where none is known, or where the one
    // named does not answer; a bus that answers, or one that a client
    // would fail to reach at once, or another transport, stays as it is.
    void start_data()
    {
        QTest::addColumn<QByteArray>("address");  // "@" stands for the test's folder
        QTest::addColumn<bool>("runtimeBus");  // a bus socket that answers in XDG_RUNTIME_DIR
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("an answering bus")
            << QByteArray("unix:path=@/live") << false << QByteArray("unix:path=@/live");
        QTest::newRow("a silent bus") << QByteArray("unix:path=@/silent") << true << QByteArray("disabled:");
        QTest::newRow("no socket there")
            << QByteArray("unix:path=@/gone") << false << QByteArray("unix:path=@/gone");
        QTest::newRow("another transport")
            << QByteArray("tcp:host=localhost,port=9") << false << QByteArray("tcp:host=localhost,port=9");
        QTest::newRow("none known") << QByteArray() << false << QByteArray("disabled:");
        QTest::newRow("the runtime folder's bus") << QByteArray() << true << QByteArray();
    }
    void start()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, runtimeBus);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const FakeBus answering(folder + "/live", FakeBus::Does::Answer);
        const FakeBus stopped(folder + "/silent", FakeBus::Does::Nothing);
        std::optional<FakeBus> inRuntime;
        if (runtimeBus)
            inRuntime.emplace(folder + "/bus", FakeBus::Does::Answer);
        const Variable bus("DBUS_SESSION_BUS_ADDRESS",
                           address.isEmpty() ? QByteArray() : address.replace('@', folder));
        const Variable runtime("XDG_RUNTIME_DIR", folder);
        SessionBus::goWithoutSilentBus();
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), expected.replace('@', folder));
    }
};

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
