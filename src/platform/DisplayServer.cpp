/*
 * Reads which servers the environment asks for and tries to reach them, keeping nothing between
 * calls. reachable() passes QT_QPA_PLATFORM to neededFor(), which only parses the text, and then
 * runs the probes it calls for. X11 goes first, and Wayland is tried only when X11 is not wanted
 * or does not answer.
 */
#include "platform/DisplayServer.h"

#include <QList>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {
bool x11Answers()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // xcb_connect() returns an object even when it fails, so the error state decides, and a failed
    // connection must be released as well.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

bool waylandAnswers()
{
    // A compositor that started the program may hand it a connected socket.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        return false;
    QByteArray path = display;
    if (!display.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + display;
    }
    sockaddr_un address{};
    // A path that fills sun_path exactly is refused too, since the zeroed structure must keep one
    // byte for the closing NUL.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}
}

namespace DisplayServer {
Needed neededFor(const QByteArray &qpaPlatform)
{
    Needed needed;
    const QByteArray list = qpaPlatform.trimmed();
    if (list.isEmpty()) {
        needed.x11 = needed.wayland = true;
        return needed;
    }
    for (const QByteArray &entry : list.split(';')) {
        const QByteArray name = entry.split(':').first().trimmed();
        if (name.isEmpty())
            continue;
        if (name == "xcb")
            needed.x11 = true;
        else if (name.startsWith("wayland"))
            needed.wayland = true;
        else
            needed.check = false;
    }
    // A list such as ";" names no plugin; without this, reachable() would return false with
    // nothing probed.
    if (!needed.x11 && !needed.wayland)
        needed.check = false;
    return needed;
}

bool reachable()
{
    const Needed needed = neededFor(qgetenv("QT_QPA_PLATFORM"));
    if (!needed.check)
        return true;
    return (needed.x11 && x11Answers()) || (needed.wayland && waylandAnswers());
}
}
