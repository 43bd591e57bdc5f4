#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QByteArray kActivate = QByteArrayLiteral("activate\n");

// The longest path a local socket may have, its final NUL not counted.
constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// The one that holds its folder in this program, once claim() took it.
SingleInstance *g_holder = nullptr;

QString runtimeFolder()
{
    // The user's own runtime folder ($XDG_RUNTIME_DIR), private to them.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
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
    // In the runtime folder where it fits; otherwise a name in the system's
    // abstract namespace, which has no folder, with the user's number in it
    // so that each user has a channel of their own.
    const QString name = channelName(m_realPath);
    m_runtimeFolder = runtimeFolder();
    m_channelPath = m_runtimeFolder + u'/' + name;
    m_channelAbstract = m_runtimeFolder.isEmpty() || m_channelPath.toUtf8().size() > kMaxSocketPath;
    if (m_channelAbstract)
        m_channelPath = QStringLiteral("brevlo-%1-").arg(::getuid()) + name;
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    if (g_holder == this)
        g_holder = nullptr;
    if (m_server)
        m_server->close();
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
        m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/.brevlo.lock"));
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
    // administrator's) is locked in the user's runtime folder instead.
    if (m_runtimeFolder.isEmpty())
        return true;
    m_lockInRuntimeFolder = true;
    m_lock = std::make_unique<QLockFile>(m_runtimeFolder + u'/' + channelName(m_realPath) + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    return tryLock();
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(m_channelAbstract ? QLocalServer::AbstractNamespaceOption
                                                 : QLocalServer::UserAccessOption);
    // Holding the lock, this program owns the channel: a socket left by a
    // program that was killed is removed.
    if (!m_channelAbstract)
        QLocalServer::removeServer(m_channelPath);
    if (!m_server->listen(m_channelPath)) {
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            const auto read = [this, socket] {
                if (!socket->canReadLine())
                    return;
                const bool activate = socket->readLine() == kActivate;
                socket->disconnectFromServer();
                if (activate)
                    emit activationRequested();
            };
            connect(socket, &QLocalSocket::readyRead, socket, read);
            connect(socket, &QLocalSocket::disconnected, socket, read);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            read();
        }
    });
}

bool SingleInstance::askFirst()
{
    QLocalSocket socket;
    if (m_channelAbstract)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(m_channelPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(500);
    return sent;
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
        if (askFirst())
            return Outcome::Forwarded;
        if (waited.elapsed() >= patienceMs)
            return Outcome::NoAnswer;
        QThread::msleep(100);
    }
}
