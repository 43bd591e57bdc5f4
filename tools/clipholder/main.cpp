// clipholder: keeps the text that Brevlo copied pasteable after Brevlo has
// ended, where no clipboard manager takes it over. It reads the text from
// its standard input (never from its command line, which every user of the
// machine can read), takes the CLIPBOARD selection and serves the text
// until another program takes the clipboard or the display goes away.
// It opens no visible window, writes no file and holds nothing else.
#include "SelectionServer.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Far beyond any record; a larger input is refused rather than held.
constexpr std::size_t kMaxText = 64u * 1024 * 1024;

bool readAll(int fd, std::string &text)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (text.size() + std::size_t(n) > kMaxText)
            return false;
        text.append(buffer, std::size_t(n));
    }
}
}

int main()
{
    std::string text;
    if (!readAll(STDIN_FILENO, text)) {
        std::fputs("clipholder: the text could not be read or is too large\n", stderr);
        return 2;
    }

    // Outlive the program that started it: a session of its own, so that
    // the end of a terminal or of the program's process group does not end
    // it, and no hold on any folder.
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    if (getsid(0) != getpid())
        setsid();
    if (chdir("/") != 0)
        return 1;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        close(null);
    }

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("clipholder: cannot connect to the display\n", stderr);
        xcb_disconnect(connection);
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // An input-only window that is never mapped: the selection needs a
    // window as its owner, and its property changes give the server time.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, 0, window, screen->root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);

    SelectionServer server(connection, window);
    const xcb_timestamp_t time = SelectionServer::serverTime(connection, window);
    int status = 1;
    if (time != 0 && server.own(server.atom("CLIPBOARD"), std::move(text), time)) {
        status = 0;
        // Events as they come, and in between the transfers that stalled
        // are given up.
        const int fd = xcb_get_file_descriptor(connection);
        bool lost = false;
        while (!lost && !xcb_connection_has_error(connection)) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                lost = server.handle(event) == SelectionServer::Outcome::Lost || lost;
                std::free(event);
            }
            if (lost)
                break;
            const int wait = server.expire(SelectionServer::Clock::now());
            xcb_flush(connection);
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, wait) < 0 && errno != EINTR)
                break;
        }
        // Either another program took the clipboard, or the display ended.
    }
    xcb_disconnect(connection);
    return status;
}
