// A clipboard manager for the tests: owns CLIPBOARD_MANAGER and, when a
// program that ends asks it to save the clipboard (SAVE_TARGETS), fetches
// the clipboard's text as UTF8_STRING, takes the clipboard over and
// serves that text from then on. Prints "ready" once it owns the manager
// selection and "saved <bytes>" after each save.
#include "SelectionServer.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Waits until an event of this type arrives for window and hands it over; the caller frees it.
// Every other event that comes first is freed without being handled. Returns null once the
// connection fails.
xcb_generic_event_t *waitFor(xcb_connection_t *c, uint8_t type, xcb_window_t window)
{
    while (xcb_generic_event_t *e = xcb_wait_for_event(c)) {
        // The top bit marks an event that a client sent, as the answers to a conversion are: 0x9F
        // & 0x7F gives 31, XCB_SELECTION_NOTIFY. The type is tested first, since requestor can be
        // read only from an event of that layout.
        if ((e->response_type & 0x7F) == type
            && reinterpret_cast<xcb_selection_notify_event_t *>(e)->requestor == window)
            return e;
        std::free(e);
    }
    return nullptr;
}
}

// Becomes the manager, then answers one event at a time: save requests are dealt with here,
// everything else goes to server, which also holds the saved text. Ends with 0 when another client
// takes the manager selection or the connection drops, and with 1 when it could not start.
int main()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    SelectionServer server(c, window);
    const xcb_atom_t manager = server.atom("CLIPBOARD_MANAGER");
    const xcb_atom_t saveTargets = server.atom("SAVE_TARGETS");
    const xcb_atom_t clipboard = server.atom("CLIPBOARD");
    const xcb_atom_t utf8 = server.atom("UTF8_STRING");
    const xcb_atom_t saved = server.atom("_STANDIN_SAVED");

    // The server gives no answer to this request and ignores it when the time is out of date, so
    // the owner is asked for afterwards.
    xcb_set_selection_owner(c, window, manager, SelectionServer::serverTime(c, window));
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr);
    if (!owner || owner->owner != window)
        return 1;
    std::free(owner);
    std::printf("ready\n");
    // Into a pipe, stdout is held back until its buffer fills, and whoever waits for the word
    // would not see it.
    std::fflush(stdout);

    while (xcb_generic_event_t *e = xcb_wait_for_event(c)) {
        const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(e);
        // Only the loss of the manager selection ends the program; the loss of any other goes on
        // to server.
        if ((e->response_type & 0x7F) == XCB_SELECTION_CLEAR
            && reinterpret_cast<xcb_selection_clear_event_t *>(e)->selection == manager)
            break;
        if ((e->response_type & 0x7F) != XCB_SELECTION_REQUEST || request->selection != manager) {
            server.handle(e);
            std::free(e);
            continue;
        }
        // Stays false for any target but SAVE_TARGETS and whenever a step of the save fails; the
        // request is then refused.
        bool ok = false;
        if (request->target == saveTargets) {
            // The text must be fetched before the request is answered, while the asking program is
            // still there to serve it.
            xcb_convert_selection(c, window, clipboard, utf8, saved, request->time);
            xcb_flush(c);
            if (xcb_generic_event_t *n = waitFor(c, XCB_SELECTION_NOTIFY, window)) {
                if (reinterpret_cast<xcb_selection_notify_event_t *>(n)->property != XCB_NONE) {
                    // The length counts units of four bytes, so 1 << 24 allows 64 MiB. The 1
                    // before window deletes the property once it is read to its end.
                    xcb_get_property_reply_t *p = xcb_get_property_reply(
                        c, xcb_get_property(c, 1, window, saved, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr);
                    if (p) {
                        // Copied before p is freed, since the value lies inside the reply.
                        std::string text(static_cast<const char *>(xcb_get_property_value(p)),
                                         std::size_t(xcb_get_property_value_length(p)));
                        std::free(p);
                        ok = server.own(clipboard, text, SelectionServer::serverTime(c, window));
                        std::printf("saved %zu\n", text.size());
                        std::fflush(stdout);
                    }
                }
                std::free(n);
            }
        }
        SelectionServer::notify(c, request, ok ? request->property : XCB_NONE);
        std::free(e);
    }
    xcb_disconnect(c);
    return 0;
}
