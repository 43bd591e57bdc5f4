#pragma once

// Serves one text as the owner of an X selection, in the forms that a paste
// asks for, until another client takes the selection. Texts larger than one
// property write go out in increments (INCR), so any size can be pasted.

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class SelectionServer
{
public:
    SelectionServer(xcb_connection_t *connection, xcb_window_t window);
    // A transfer in increments points into the server's own texts.
    SelectionServer(const SelectionServer &) = delete;
    SelectionServer &operator=(const SelectionServer &) = delete;

    // Makes the window the owner of the selection with the given text
    // (UTF-8) as from the given server time. True when it owns it now.
    bool own(xcb_atom_t selection, std::string utf8, xcb_timestamp_t time);

    enum class Outcome { Other, Served, Lost };
    // Answers a request for the selection, goes on with a transfer in
    // increments, or notices that the selection went to another client.
    Outcome handle(const xcb_generic_event_t *event);

    xcb_atom_t atom(const char *name) const;

    using Clock = std::chrono::steady_clock;
    // A transfer in increments that its requestor has not moved on for this
    // long is given up, as is one whose requestor's window is destroyed.
    // Beyond a number held at once, one that nobody has read yet goes for
    // a new one (never one being read; with only those held, the new
    // request is refused). What nobody reads is never kept.
    static constexpr std::chrono::seconds StallLimit{10};
    static constexpr std::size_t MaxTransfers = 64;
    // Gives up the transfers stalled at `now`; returns how many
    // milliseconds until the next one would be, -1 when none runs.
    int expire(Clock::time_point now);
    std::size_t transferCount() const { return m_transfers.size(); }

    // A server time: a zero-length change of a property of the window,
    // which must receive property change events, and the time of its
    // notification. 0 when the connection failed.
    static xcb_timestamp_t serverTime(xcb_connection_t *connection, xcb_window_t window);

    // Tells the requestor that its request is answered in property, or
    // refused with XCB_NONE.
    static void notify(xcb_connection_t *connection, const xcb_selection_request_event_t *request,
                       xcb_atom_t property);

private:
    struct Transfer
    {
        xcb_window_t window;
        xcb_atom_t property;
        xcb_atom_t type;
        const std::string *data;  // m_utf8 or m_latin1, which stay until own() ends every transfer
        std::size_t offset;
        Clock::time_point moved;  // when the requestor last took a part
    };

    void answer(const xcb_selection_request_event_t *request);
    bool convert(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target);
    // False when the text cannot go out now (too many transfers held).
    bool write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const std::string &data);
    std::vector<Transfer>::iterator transferToGiveUp();
    void continueTransfer(const xcb_property_notify_event_t *event);
    void watchWindow(xcb_window_t window, bool watch);
    // Removes the transfers for which `drop` is true; windows that have no
    // transfer left are no longer watched unless they are `gone`.
    template <typename Drop> void dropTransfers(Drop drop, bool gone = false);

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
    std::string m_utf8;
    std::string m_latin1;
    bool m_latin1Exact = true;  // the text has no character beyond Latin-1
    std::size_t m_chunk;
    std::vector<Transfer> m_transfers;

    xcb_atom_t m_targets, m_timestamp, m_multiple, m_incr, m_utf8String, m_textPlainUtf8, m_text, m_atomPair;
};

// The text in Latin-1, each character beyond it as "?"; exact is set to
// whether none was. Bytes that are not UTF-8 count as such characters.
std::string utf8ToLatin1(const std::string &utf8, bool *exact = nullptr);
