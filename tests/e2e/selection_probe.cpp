// Asks the owner of CLIPBOARD for several targets at once (MULTIPLE) and
// prints one line per target: its name, then the type of the answer and,
// for text, the text itself, or "refused".
#include <xcb/xcb.h>

#include "xcb_atom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>

namespace {
// Set once at the start of main(), before atom() or name() is called.
xcb_connection_t *c;

xcb_atom_t atom(const std::string &name)
{
    return internAtom(c, name);
}

// The name in the reply has no closing zero, so its length is passed along. An atom the server
// cannot name, such as None, gives "?".
std::string name(xcb_atom_t a)
{
    xcb_get_atom_name_reply_t *r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
    std::string n = r ? std::string(xcb_get_atom_name_name(r), size_t(xcb_get_atom_name_name_length(r))) : "?";
    std::free(r);
    return n;
}
}

int main(int argc, char *argv[])
{
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || argc < 2)
        return 2;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, 0, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    // Target and property by turns: for the arguments TEXT and STRING the list is TEXT, _PROBE_1,
    // STRING, _PROBE_2. A property of its own for each target keeps one answer from overwriting
    // another.
    std::vector<xcb_atom_t> pairs;
    for (int i = 1; i < argc; ++i) {
        pairs.push_back(atom(argv[i]));
        pairs.push_back(atom("_PROBE_" + std::to_string(i)));
    }
    const xcb_atom_t list = atom("_PROBE_PAIRS");
    // The list must be on the window before the conversion is asked for, because the owner of the
    // selection reads its targets from there.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, list, atom("ATOM_PAIR"), 32, pairs.size(), pairs.data());
    xcb_convert_selection(c, w, atom("CLIPBOARD"), atom("MULTIPLE"), list, XCB_CURRENT_TIME);
    // poll() watches only the socket and sends nothing, so the requests have to go out first.
    xcb_flush(c);

    xcb_atom_t answered = XCB_NONE;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    // Each wait lasts up to five seconds; when one runs out, answered is still None and the result
    // reads as a refusal.
    for (bool done = false; !done && poll(&p, 1, 5000) > 0;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
                answered = reinterpret_cast<xcb_selection_notify_event_t *>(e)->property;
                done = true;
            }
            std::free(e);
        }
        // A closed connection leaves the socket readable, so without this test the loop would
        // spin.
        if (xcb_connection_has_error(c))
            return 2;
    }
    if (answered == XCB_NONE) {
        std::printf("MULTIPLE refused\n");
        return 1;
    }
    // The owner marks a target it refused by putting None in place of its property, so the list is
    // read back after the answer.
    xcb_get_property_reply_t *back =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, list, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (!back || back->format != 32)
        return 1;
    const auto *result = static_cast<const xcb_atom_t *>(xcb_get_property_value(back));
    // The length is in bytes: two targets make 16 bytes, so 4 atoms, with pairs at 0 and 2.
    const int count = xcb_get_property_value_length(back) / 4;
    for (int i = 0; i + 1 < count; i += 2) {
        std::printf("%s", name(result[i]).c_str());
        if (result[i + 1] == XCB_NONE) {
            std::printf(" refused\n");
            continue;
        }
        // Up to 4 MiB, as the length counts units of four bytes. A property that is not there
        // still brings a reply, of type None, and prints as "?".
        xcb_get_property_reply_t *v = xcb_get_property_reply(
            c, xcb_get_property(c, 1, w, result[i + 1], XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (!v) {
            std::printf(" missing\n");
            continue;
        }
        std::printf(" %s", name(v->type).c_str());
        // The precision bounds the text, which has no closing zero; values of 16 or 32 bits show
        // their type alone.
        if (v->format == 8)
            std::printf(" %.*s", xcb_get_property_value_length(v),
                        static_cast<const char *>(xcb_get_property_value(v)));
        std::printf("\n");
        std::free(v);
    }
    std::free(back);
    xcb_disconnect(c);
    return 0;
}
