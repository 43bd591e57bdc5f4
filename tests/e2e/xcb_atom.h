#pragma once

// The atom of a name, for the small X clients of the end-to-end tests.
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

inline xcb_atom_t internAtom(xcb_connection_t *c, const std::string &name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}
