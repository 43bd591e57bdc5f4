#include "app/SingleInstance.h"

#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");
// The first program's answer, once it has taken a request.
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// The longest path a local socket may have, its final NUL not counted.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
// Connections waiting to be taken, and connections held while their line
// comes in: a flood beyond them is dropped, never buffered.
constexpr int kBacklog = 16;
constexpr int kMaxHeld = 16;
// How soon the listener looks again after the system refused a connection
// (no descriptors left), and how often it tries to open its channel again
// when that fails, the wait doubling each time.
constexpr int kRetryMs = 100;
constexpr int kReopenTries = 8;
// How long a second start waits for the first one's answer, at least.
constexpr int kAnswerMs = 3000;
// A program opens its channel right after it takes its lock: a lock older
// than this with no channel beside it will have none (FAT keeps a file's
// time to 2 s).
constexpr int kStartingMs = 5000;

// The one that holds its folder in this program, once claim() took it.
SingleInstance *g_holder = nullptr;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fits(const QString &folder, const QString &name)
{
    return QFile::encodeName(folder + u'/' + name).size() <= kMaxSocketPath;
}

// Why the folder is no private folder of the user's, or empty when it is.
// `followLink`: the folder's path may pass through a link (the runtime
// folder the session set up); a folder the program makes never does.
QString notPrivate(const QString &folder, bool followLink)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("the folder %1 cannot be used: %2").arg(folder, systemError(errno));
    if (S_ISLNK(st.st_mode)) {
        if (!followLink)
            return QStringLiteral("%1 is a link, not a folder of the user's").arg(folder);
        if (::stat(path.constData(), &st) != 0)
            return QStringLiteral("the folder %1 cannot be used: %2").arg(folder, systemError(errno));
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to another user").arg(folder);
    if (st.st_mode & 077)
        return QStringLiteral("the folder %1 is open to other users").arg(folder);
    return QString();
}

struct ChannelFolder
{
    QString path;  // where the channel lies; empty when none may be used
    QString problem;  // why none
    bool own = false;  // a folder the program makes, rather than the session
};

// Makes the folder of the user's own for the channel, private, unless it
// is there; why it cannot be used, or empty.
QString makePrivateFolder(const QString &folder)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("the folder %1 cannot be made: %2").arg(folder, systemError(errno));
    return notPrivate(folder, false);
}

ChannelFolder channelFolder(const QString &name)
{
    // The runtime folder the session made for the user, where it is private.
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.startsWith(u'/') && fits(runtime, name)) {
        const QString problem = notPrivate(runtime, true);
        if (problem.isEmpty())
            return {runtime, QString()};
        qCWarning(lcInstance) << "The runtime folder is not used for the channel:" << problem;
    }
    // Else a folder of the user's own, made private, as terminal
    // multiplexers keep theirs: in the folder for temporary files, or in
    // /tmp where that one cannot be used (it names a file, say).
    const QString own = QStringLiteral("brevlo-%1").arg(::geteuid());
    QString tmp = QFile::decodeName(qgetenv("TMPDIR"));
    while (tmp.size() > 1 && tmp.endsWith(u'/'))
        tmp.chop(1);
    QStringList bases;
    if (tmp.startsWith(u'/') && tmp != QLatin1String("/tmp") && fits(tmp + u'/' + own, name))
        bases << tmp;
    bases << QStringLiteral("/tmp");
    QString problem;
    for (const QString &base : bases) {
        const QString folder = (base == u"/" ? QString() : base) + u'/' + own;
        problem = makePrivateFolder(folder);
        if (problem.isEmpty())
            return {folder, QString(), true};
        if (base != bases.last())
            qCWarning(lcInstance) << "The folder for temporary files is not used for the channel:" << problem;
    }
    return {QString(), problem};
}

sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(qMin<qsizetype>(path.size(), kMaxSocketPath)));
    return address;
}

// The user the process at the other end of a local connection runs as.
bool peerIsUs(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}
}

// The listening end of the channel: a socket of its own rather than a
// QLocalServer, which gives up listening when a connection cannot be taken.
class SingleInstance::Listener : public QObject
{
public:
    // ownFolder: the folder the socket lies in is the program's own, made
    // again when it is gone.
    Listener(const QByteArray &path, bool ownFolder, SingleInstance *owner)
        : QObject(owner)
        , m_path(path)
        , m_ownFolder(ownFolder)
        , m_owner(owner)
    {
        m_retry.setSingleShot(true);
        connect(&m_retry, &QTimer::timeout, this, &Listener::resume);
        // The socket is watched, never looked at by a clock, so that the
        // idle program sleeps: a cleaner of old files, or a careless hand,
        // that removes or replaces it wakes the listener.
        connect(&m_watch, &QFileSystemWatcher::fileChanged, this, &Listener::check);
        m_sweep.setInterval(MaxRequestMs / 8);
        connect(&m_sweep, &QTimer::timeout, this, &Listener::sweep);
        // One descriptor kept in reserve: when none is left, it is given up
        // for a moment to take and drop the waiting connection.
        m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }

    ~Listener() override
    {
        stop();
        while (!m_held.empty())
            drop(m_held.front());
        if (m_reserve >= 0)
            ::close(m_reserve);
    }

    bool start(QString *why)
    {
        stop();
        if (m_ownFolder) {
            const QByteArray folder = m_path.left(m_path.lastIndexOf('/'));
            if (const QString problem = makePrivateFolder(QFile::decodeName(folder)); !problem.isEmpty()) {
                *why = problem;
                return false;
            }
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            *why = systemError(errno);
            return false;
        }
        // Holding the lock, this program owns the channel: a socket left by
        // a program that was killed is removed.
        ::unlink(m_path.constData());
        const sockaddr_un address = addressOf(m_path);
        const mode_t mask = ::umask(077);
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        const int bindError = errno;
        ::umask(mask);
        if (!bound || ::listen(fd, kBacklog) != 0) {
            *why = systemError(bound ? errno : bindError);
            ::close(fd);
            return false;
        }
        struct stat st
        {
        };
        m_inode = ::lstat(m_path.constData(), &st) == 0 ? st.st_ino : 0;
        m_fd = fd;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Listener::acceptAll);
        if (!m_watch.addPath(QFile::decodeName(m_path)))
            qCWarning(lcInstance) << "The channel's socket cannot be watched; if it is removed, later starts "
                                     "cannot reach this program";
        return true;
    }

    void stop()
    {
        m_retry.stop();
        if (!m_watch.files().isEmpty())
            m_watch.removePaths(m_watch.files());
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
            // The socket goes with the program, unless another took its name.
            struct stat st
            {
            };
            if (::lstat(m_path.constData(), &st) == 0 && st.st_ino == m_inode)
                ::unlink(m_path.constData());
        }
    }

private:
    struct Held
    {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
        QElapsedTimer since;
        QByteArray received;
    };

    void acceptAll()
    {
        for (int taken = 0; taken < 4 * kBacklog; ++taken) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                take(fd);
                continue;
            }
            switch (errno) {
            case EAGAIN:
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                refuseOne(errno);
                return;
            default:
                // The socket itself is broken: a new one takes its place.
                qCWarning(lcInstance) << "The channel stopped taking connections:" << systemError(errno);
                restart();
                return;
            }
        }
    }

    // No descriptor is left for a connection: the waiting one is taken with
    // the reserve and dropped, so that it does not wake the listener again
    // and again, and the listener looks again a moment later.
    void refuseOne(int error)
    {
        if (!m_toldRefused) {
            // The plain form, not a stream: with no descriptor left, the
            // sanitizers' check of a stream's virtual call (which opens a
            // pipe) would fail for want of one.
            qCWarning(lcInstance, "A connection to the channel could not be taken: %s",
                      qUtf8Printable(systemError(error)));
            m_toldRefused = true;
        }
        if (m_reserve >= 0) {
            ::close(m_reserve);
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        m_notifier->setEnabled(false);
        m_retry.start(kRetryMs);
    }

    void resume()
    {
        if (m_fd < 0) {
            restart();
            return;
        }
        if (m_reserve < 0)
            m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (m_notifier)
            m_notifier->setEnabled(true);
        acceptAll();
    }

    void take(int fd)
    {
        if (!peerIsUs(fd)) {
            qCWarning(lcInstance) << "A connection to the channel from another user was ignored";
            ::close(fd);
            return;
        }
        // A flood of idle connections makes way for the newest.
        if (int(m_held.size()) >= kMaxHeld)
            drop(m_held.front());
        m_held.emplace_back();
        Held &held = m_held.back();
        held.fd = fd;
        held.since.start();
        held.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(held.notifier, &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        m_sweep.start();
        readFrom(fd);
    }

    void readFrom(int fd)
    {
        auto it = std::find_if(m_held.begin(), m_held.end(), [fd](const Held &h) { return h.fd == fd; });
        if (it == m_held.end())
            return;
        Held &held = *it;
        char buffer[MaxRequestBytes + 1];
        const qsizetype room = MaxRequestBytes + 1 - held.received.size();
        const ssize_t n = ::read(fd, buffer, size_t(room));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0)
            held.received.append(buffer, n);
        const Request request = parseRequest(held.received);
        if (request == Request::Incomplete && n > 0)
            return;
        // A whole line, too much, an end before the line did, or an error.
        // A request taken is answered, so that the second start can tell
        // it from one that went nowhere.
        if (request == Request::Activate)
            (void)::send(fd, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        qCDebug(lcInstance) << (request == Request::Activate ? "A later start asked for the window"
                                                             : "A request that is not one was dropped");
        drop(held);
        if (request == Request::Activate)
            emit m_owner->activationRequested();
    }

    void drop(Held &held)
    {
        held.notifier->setEnabled(false);
        held.notifier->deleteLater();
        ::close(held.fd);
        const int fd = held.fd;
        m_held.remove_if([fd](const Held &h) { return h.fd == fd; });
        if (m_held.empty())
            m_sweep.stop();
    }

    void sweep()
    {
        while (!m_held.empty() && m_held.front().since.hasExpired(MaxRequestMs))
            drop(m_held.front());
    }

    // Something happened to the socket's name: it may be gone or another
    // file's now, or only have changed its times.
    void check()
    {
        struct stat st
        {
        };
        if (::lstat(m_path.constData(), &st) != 0 || st.st_ino != m_inode || !S_ISSOCK(st.st_mode)) {
            qCWarning(lcInstance) << "The channel's socket was gone; it is made again";
            m_reopened = 0;
            restart();
        }
    }

    // A few tries, further and further apart, then no more: a listener
    // that cannot open its channel does not wake the program for ever.
    void restart()
    {
        QString why;
        m_inode = 0;
        if (start(&why)) {
            m_reopened = 0;
            return;
        }
        if (++m_reopened > kReopenTries) {
            qCWarning(lcInstance) << "The channel could not be opened again; later starts cannot reach this "
                                     "program:"
                                  << why;
            return;
        }
        qCWarning(lcInstance) << "The channel could not be opened again:" << why;
        m_retry.start(kRetryMs << (m_reopened - 1));
    }

    QByteArray m_path;
    bool m_ownFolder;
    SingleInstance *m_owner;
    int m_fd = -1;
    int m_reserve = -1;
    ino_t m_inode = 0;
    QSocketNotifier *m_notifier = nullptr;
    std::list<Held> m_held;
    QTimer m_retry, m_sweep;
    QFileSystemWatcher m_watch;
    int m_reopened = 0;  // tries to open the channel again since it last was
    bool m_toldRefused = false;
};

SingleInstance::Request SingleInstance::parseRequest(QByteArrayView received)
{
    const qsizetype end = received.first(qMin(received.size(), MaxRequestBytes)).indexOf('\n');
    if (end < 0)
        return received.size() < MaxRequestBytes ? Request::Incomplete : Request::Invalid;
    return received.first(end + 1) == QByteArrayView(kActivate) ? Request::Activate : Request::Invalid;
}

SingleInstance::SingleInstance(const QString &folder, const QByteArray &realPath, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_realPath(realPath)
{
    // The same folder reached by another path (a link) is the same folder.
    if (char *canonical = ::realpath(realPath.constData(), nullptr)) {
        m_realPath = QByteArray(canonical);
        ::free(canonical);
    }
    const QString name = channelName(m_realPath);
    const ChannelFolder channel = channelFolder(name);
    m_runtimeFolder = channel.path;
    m_ownRuntimeFolder = channel.own;
    if (channel.path.isEmpty())
        m_problem =
            QStringLiteral("Brevlo's channel between its starts cannot be used: %1.").arg(channel.problem);
    else
        m_channelPath = channel.path + u'/' + name;
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    if (g_holder == this)
        g_holder = nullptr;
    delete m_listener;
    m_listener = nullptr;
    if (m_lock)
        m_lock->unlock();
}

void SingleInstance::releaseHeld()
{
    if (g_holder)
        g_holder->release();
}

QString SingleInstance::channelName(const QByteArray &realPath)
{
    const QByteArray hash = QCryptographicHash::hash(realPath, QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("brevlo-") + QString::fromLatin1(hash);
}

bool SingleInstance::tryLock()
{
    // A lock older than any time limit still holds while its program runs.
    if (!m_lock) {
        m_lockPath = m_folder + QStringLiteral("/.brevlo.lock");
        m_lock = std::make_unique<QLockFile>(m_lockPath);
        m_lock->setStaleLockTime(0);
    }
    if (m_lock->tryLock(0))
        return true;
    const QLockFile::LockError error = m_lock->error();
    if (error == QLockFile::LockFailedError || error == QLockFile::NoError)
        return false;  // held by a program that runs
    if (m_lockInRuntimeFolder)
        return true;  // no lock can be taken anywhere: run unguarded
    // A folder the user may not write in (an installation of the
    // administrator's) is locked in the user's private folder instead.
    if (m_runtimeFolder.isEmpty())
        return true;
    m_lockInRuntimeFolder = true;
    m_lockPath = m_runtimeFolder + u'/' + channelName(m_realPath) + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    m_lock->setStaleLockTime(0);
    return tryLock();
}

void SingleInstance::listen()
{
    if (m_channelPath.isEmpty()) {
        qCWarning(lcInstance) << "Later starts cannot reach this program:" << m_problem;
        return;
    }
    m_listener = new Listener(QFile::encodeName(m_channelPath), m_ownRuntimeFolder, this);
    QString why;
    if (!m_listener->start(&why)) {
        m_problem = QStringLiteral("Brevlo's channel %1 cannot be opened: %2.").arg(m_channelPath, why);
        qCWarning(lcInstance) << "Later starts cannot reach this program:" << m_problem;
        delete m_listener;
        m_listener = nullptr;
    }
}

qint64 SingleInstance::lockAgeMs() const
{
    struct stat st
    {
    };
    if (m_lockPath.isEmpty() || ::stat(QFile::encodeName(m_lockPath).constData(), &st) != 0)
        return 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = (qint64(now.tv_sec) - qint64(st.st_mtim.tv_sec)) * 1000
        + (qint64(now.tv_nsec) - qint64(st.st_mtim.tv_nsec)) / 1000000;
    return qMax<qint64>(age, 0);  // a clock set back: as if just taken
}

SingleInstance::Asked SingleInstance::askFirst(qint64 answerMs)
{
    if (m_channelPath.isEmpty())
        return Asked::NoChannel;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Asked::Busy;
    const auto done = [fd](Asked asked) {
        ::close(fd);
        return asked;
    };
    const sockaddr_un address = addressOf(QFile::encodeName(m_channelPath));
    // No one there, or a full queue (EAGAIN): the caller tries again.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return done(errno == ENOENT || errno == ECONNREFUSED ? Asked::NoChannel : Asked::Busy);
    if (!peerIsUs(fd)) {
        m_problem = QStringLiteral("Brevlo's channel %1 is held by a program of another user, so nothing "
                                   "was sent to it.")
                        .arg(m_channelPath);
        qCWarning(lcInstance) << "The channel is held by another user:" << m_channelPath;
        return done(Asked::Stranger);
    }
    qsizetype sent = 0;
    QElapsedTimer waited;
    waited.start();
    while (sent < kActivate.size()) {
        const ssize_t n = ::send(fd, kActivate.constData() + sent, size_t(kActivate.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return done(Asked::Busy);
        if (waited.hasExpired(1000))
            return done(Asked::Busy);
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    // The first program answers once it has taken the line; a program that
    // closes without an answer, or keeps silent, did not take it.
    QByteArray heard;
    waited.start();
    while (heard.size() < kAnswer.size()) {
        const qint64 left = answerMs - waited.elapsed();
        if (left <= 0) {
            m_problem = QStringLiteral("It was asked to come to the front, but gave no answer within %1 seconds.")
                            .arg((answerMs + 999) / 1000);
            return done(Asked::NoAnswer);
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(qMin<qint64>(left, 1000))) <= 0)
            continue;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            heard.append(buffer, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        break;
    }
    if (heard.startsWith(kAnswer))
        return done(Asked::Sent);
    m_problem = QStringLiteral("It was asked to come to the front, but let go of the request without taking it.");
    return done(Asked::NoAnswer);
}

SingleInstance::Outcome SingleInstance::claim(int patienceMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (tryLock()) {
            listen();
            g_holder = this;
            return Outcome::First;
        }
        // A program that is still starting gets the rest of the patience to
        // answer; one that runs, a short while.
        switch (askFirst(qMax<qint64>(kAnswerMs, patienceMs - lockAgeMs()))) {
        case Asked::Sent:
            return Outcome::Forwarded;
        case Asked::Stranger:
        case Asked::NoAnswer:
            return Outcome::NoAnswer;
        case Asked::NoChannel:
            // Its lock taken a while ago and still no channel beside it: the
            // program that holds the folder will open none here now.
            if (!m_channelPath.isEmpty() && lockAgeMs() >= kStartingMs) {
                m_problem = QStringLiteral("No program listens on Brevlo's channel %1, though the one that holds "
                                           "the folder has held it for a while: the folder may have been renamed "
                                           "or moved since that program started, or it uses another runtime "
                                           "folder.")
                                .arg(m_channelPath);
                return Outcome::NoAnswer;
            }
            break;
        case Asked::Busy:
            break;
        }
        // With no channel to ask on, waiting brings nothing.
        if (m_channelPath.isEmpty() || waited.elapsed() >= patienceMs)
            return Outcome::NoAnswer;
        QThread::msleep(100);
    }
}
