// Asks the owner of CLIPBOARD for its text in increments (INCR) again and
// again and never reads it, as a broken or hostile client might, and
// prints what that cost the owner:
//   incr_abandon destroyed PID   rounds of requests from windows destroyed
//                                right after; prints "grown <kB>", the
//                                growth of PID's resident memory after the
//                                first round
//   incr_abandon flood           rounds of requests never read, from windows
//                                that stay a while, until ended; prints
//                                "flooding" once the first round is answered
//   incr_abandon stalled         one request never read for longer than
//                                the owner waits; prints "moved" when the
//                                owner still sends a part afterwards, else
//                                "given up" (and "answers" first when a
//                                fresh transfer goes on, to show it does)
#include <xcb/xcb.h>

#include "xcb_atom.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace {
xcb_connection_t *c;
const xcb_screen_t *screen;

xcb_atom_t atom(const std::string &name)
{
    return internAtom(c, name);
}

long residentKb(const std::string &pid)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

xcb_window_t window()
{
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    return w;
}

// The next event of the given type within `ms`, or null.
xcb_generic_event_t *next(uint8_t type, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7F) == type)
                return e;
            std::free(e);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
    }
}

// Asks for the text into each property and waits for the answers; true
// when each was an increment transfer.
bool ask(xcb_window_t w, const std::vector<xcb_atom_t> &properties, xcb_atom_t clipboard, xcb_atom_t utf8,
         xcb_atom_t incr)
{
    for (const xcb_atom_t p : properties)
        xcb_convert_selection(c, w, clipboard, utf8, p, XCB_CURRENT_TIME);
    xcb_flush(c);
    bool all = true;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        xcb_generic_event_t *e = next(XCB_SELECTION_NOTIFY, 5000);
        if (!e)
            return false;
        const auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(e);
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, n->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
        all = all && r && r->type == incr;
        std::free(r);
        std::free(e);
    }
    return all;
}

// Whether the owner writes the next part into `property` of `w` once it
// is deleted, within `ms`.
bool movesOn(xcb_window_t w, xcb_atom_t property, int ms)
{
    xcb_delete_property(c, w, property);
    xcb_flush(c);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        xcb_generic_event_t *e = next(XCB_PROPERTY_NOTIFY, 100);
        if (!e)
            continue;
        const auto *n = reinterpret_cast<xcb_property_notify_event_t *>(e);
        const bool part = n->window == w && n->atom == property && n->state == XCB_PROPERTY_NEW_VALUE;
        std::free(e);
        if (part)
            return true;
    }
    return false;
}
}

int main(int argc, char *argv[])
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || argc < 2)
        return 2;
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clipboard = atom("CLIPBOARD"), utf8 = atom("UTF8_STRING"), incr = atom("INCR");
    const std::string mode = argv[1];

    if (mode == "destroyed" && argc > 2) {
        std::vector<xcb_atom_t> properties;
        for (int i = 0; i < 200; ++i)
            properties.push_back(atom("BREVLO_TEST_" + std::to_string(i)));
        long first = -1;
        for (int round = 0; round < 200; ++round) {
            const xcb_window_t w = window();
            if (!ask(w, properties, clipboard, utf8, incr)) {
                std::puts("not in increments");
                return 1;
            }
            xcb_destroy_window(c, w);
            xcb_flush(c);
            if (round == 0) {
                xcb_get_input_focus_reply_t *sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
                std::free(sync);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                first = residentKb(argv[2]);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::printf("grown %ld\n", residentKb(argv[2]) - first);
        return 0;
    }
    if (mode == "flood") {
        std::vector<xcb_atom_t> properties;
        for (int i = 0; i < 200; ++i)
            properties.push_back(atom("BREVLO_TEST_FLOOD_" + std::to_string(i)));
        std::vector<xcb_window_t> windows;
        for (bool first = true;; first = false) {
            windows.push_back(window());
            if (!ask(windows.back(), properties, clipboard, utf8, incr)) {
                std::puts("not in increments");
                return 1;
            }
            if (first) {
                std::puts("flooding");
                std::fflush(stdout);
            }
            // The requests of the last few rounds stay open, the windows
            // alive; older windows go.
            if (windows.size() > 3) {
                xcb_destroy_window(c, windows.front());
                windows.erase(windows.begin());
            }
        }
    }
    if (mode == "stalled") {
        const xcb_window_t w = window();
        const xcb_atom_t stalled = atom("BREVLO_TEST_STALLED"), fresh = atom("BREVLO_TEST_FRESH");
        if (!ask(w, {stalled}, clipboard, utf8, incr)) {
            std::puts("not in increments");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10500));
        const xcb_window_t v = window();
        if (ask(v, {fresh}, clipboard, utf8, incr) && movesOn(v, fresh, 2000))
            std::puts("answers");
        std::puts(movesOn(w, stalled, 1000) ? "moved" : "given up");
        return 0;
    }
    return 2;
}
