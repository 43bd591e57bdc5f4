#include "platform/SessionBus.h"

#include "platform/Logging.h"

#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A bus that answers at all answers the handshake within a few
// milliseconds, also on a busy machine.
constexpr int kBoundMs = 1000;

// The value of key in one address entry's "key=value,key=value" list,
// with its %XX escapes undone.
std::optional<QByteArray> valueOf(const QByteArray &pairs, const QByteArray &key)
{
    for (const QByteArray &pair : pairs.split(',')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0 && pair.left(equals) == key)
            return QByteArray::fromPercentEncoding(pair.mid(equals + 1));
    }
    return std::nullopt;
}

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(qMax<qint64>(left.count(), 0));
}

// Waits for events on fd until deadline; false when time ran out.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}
}

namespace SessionBus {
std::optional<Socket> socketOf(const QByteArray &address)
{
    const QByteArray first = address.split(';').first().trimmed();
    if (!first.startsWith("unix:"))
        return std::nullopt;
    const QByteArray pairs = first.mid(5);
    if (const std::optional<QByteArray> path = valueOf(pairs, "path"); path && !path->isEmpty())
        return Socket{*path, false};
    if (const std::optional<QByteArray> name = valueOf(pairs, "abstract"); name && !name->isEmpty())
        return Socket{*name, true};
    return std::nullopt;
}

Answer ask(const Socket &socket, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = socket.abstract ? 1 : 0;  // an abstract name begins with a zero byte
    if (size_t(socket.name.size()) + offset >= sizeof address.sun_path)
        return Answer::Refused;  // no client can connect to it either
    std::memcpy(address.sun_path + offset, socket.name.constData(), size_t(socket.name.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(socket.name.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Answer::Refused;
    Answer answer = Answer::Silent;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0 && errno != EINPROGRESS
        && errno != EAGAIN) {
        answer = Answer::Refused;
    } else {
        // The handshake's first line: a zero byte, then the request to be
        // known by this process's user id, in hexadecimal digits of its
        // decimal form. Any line back (OK, REJECTED, ERROR) is an answer.
        const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        qsizetype sent = 0;
        while (sent < hello.size() && waitFor(fd, POLLOUT, deadline)) {
            const ssize_t n = ::send(fd, hello.constData() + sent, size_t(hello.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                answer = Answer::Refused;
                break;
            }
            sent += qMax<ssize_t>(n, 0);
        }
        while (answer == Answer::Silent && sent == hello.size() && waitFor(fd, POLLIN, deadline)) {
            char byte;
            const ssize_t n = ::recv(fd, &byte, 1, 0);
            if (n > 0)
                answer = Answer::Yes;
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                answer = Answer::Refused;  // it hung up: a client fails at once too
        }
    }
    ::close(fd);
    return answer;
}

void goWithoutSilentBus()
{
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        // Where the bus library looks when no address is given, before it
        // starts dbus-launch to find or start a bus.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && QFileInfo(QFile::decodeName(runtime + "/bus")).exists())
            address = "unix:path=" + runtime + "/bus";
    }
    bool withoutBus = address.isEmpty();
    if (!withoutBus) {
        const std::optional<Socket> socket = socketOf(address);
        if (socket && ask(*socket, kBoundMs) == Answer::Silent) {
            qCWarning(lcDesktop) << "the session bus did not answer within" << kBoundMs
                                 << "ms; the program goes on without it";
            withoutBus = true;
        }
    }
    if (withoutBus)
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}
}
