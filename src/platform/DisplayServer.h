#pragma once

#include <QByteArray>

// Whether a display server can be reached before Qt is asked to open one.
// Qt's window-system plugins end the process with an abort, and a message
// about reinstalling, when they find no display; the program checks first
// and says plainly what is missing.
namespace DisplayServer {
// Which servers the window-system plugins named by QT_QPA_PLATFORM (a list
// separated by ";", each name possibly followed by ":options") would
// connect to. Empty means Qt's default, which tries X11 or Wayland. A plugin
// that needs no server (offscreen, minimal, vnc, …) needs no check.
struct Needed
{
    bool check = true;  // false: some plugin in the list needs no server
    bool x11 = false;
    bool wayland = false;
};
Needed neededFor(const QByteArray &qpaPlatform);

// True when one of the servers that the environment asks for answers:
// an X server at DISPLAY, or a Wayland compositor at WAYLAND_DISPLAY
// (a socket in XDG_RUNTIME_DIR, or a path) or WAYLAND_SOCKET.
bool reachable();
}
