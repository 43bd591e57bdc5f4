#pragma once

#include <QByteArray>

#include <optional>

// Qt's desktop integration (the accessibility bridge for screen readers,
// the check whether the desktop shows a global menu) connects to the
// session bus while the first window is made, and waits for the bus
// without a bound: a bus that has stopped answering would keep the window
// from ever appearing, and where no bus is known, the bus library first
// starts dbus-launch to look for one. So the program asks the bus itself,
// within a short bound, before Qt is started.
namespace SessionBus {
// The socket a client of the session bus at address connects to: the
// first entry of the list (entries separated by ";"), when it is a unix
// socket given by path or abstract name. Nothing for any other transport,
// which the check leaves alone.
struct Socket
{
    QByteArray name;
    bool abstract = false;
};
std::optional<Socket> socketOf(const QByteArray &address);

enum class Answer {
    Yes,  // the bus answered the first step of a connection
    Refused,  // nothing listens there: a client fails at once, no wait
    Silent,  // no answer within the bound
};
// Connects to socket and begins the handshake every D-Bus connection
// begins with, waiting at most timeoutMs for the first answer.
Answer ask(const Socket &socket, int timeoutMs);

// At start, before Qt: where no session bus is known (neither
// DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR/bus), or the bus does not
// answer within a short bound, DBUS_SESSION_BUS_ADDRESS is set to an
// address that fails at once, so that Qt goes on without a bus: the
// window comes up, without the features that need one.
void goWithoutSilentBus();
}
