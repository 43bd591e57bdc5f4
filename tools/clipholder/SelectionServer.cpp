/*
 * Answers other X clients' requests for the text of a selection, in one property write when it
 * fits and piece by piece when it does not. own() comes first: it stores the text in both
 * encodings and the time from which requests count. After that the caller's loop passes events to
 * handle(), which leads a request through answer(), convert() and write(), and a property deletion
 * to continueTransfer(). Both paths share m_transfers, whose entries point into the stored texts.
 * Calling expire() between events removes stalled entries and tells the loop how long it may wait.
 */
#include "SelectionServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// XCB hands out replies and events allocated with malloc, so they must go back through free and
// not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for a round trip to the server. The 0 has the atom created when it does not exist yet, so
// XCB_NONE means that the request itself failed.
xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}
}

// Decodes one sequence at a time and writes exactly one byte for each. For example C3 A9 gives
// 0x03, then (0x03 << 6) | 0x29 = 0xE9, one Latin-1 byte; E2 82 AC is well formed but three bytes
// long, so it becomes a single "?".
std::string utf8ToLatin1(const std::string &utf8, bool *exact)
{
    std::string out;
    out.reserve(utf8.size());
    bool all = true;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A stray continuation byte (0x80 to 0xBF) gets length 1 here, which the next check treats
        // as invalid.
        std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        unsigned cp = len == 4 ? b & 0x07u : len == 3 ? b & 0x0Fu : b & 0x1Fu;
        // The length test keeps the loop below from reading past the end when the text stops in
        // the middle of a sequence.
        bool valid = len > 1 && i + len <= utf8.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            const unsigned char c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80)
                valid = false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // The lower bound turns away overlong forms: C1 81 decodes to 0x41 and still becomes "?".
        if (valid && len == 2 && cp >= 0x80 && cp <= 0xFF) {
            out += static_cast<char>(cp);
        } else {
            out += '?';
            all = false;
        }
        // After a malformed sequence only its first byte is skipped, so that what follows is read
        // afresh: E2 41 gives "?" and then "A".
        i += valid ? len : 1;
    }
    if (exact)
        *exact = all;
    return out;
}

SelectionServer::SelectionServer(xcb_connection_t *connection, xcb_window_t window)
    : m_connection(connection)
    , m_window(window)
{
    // One write of a property may not exceed the server's request length;
    // a quarter of it (in bytes, capped) leaves room for the request itself.
    const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(connection)) * 4;
    // The request length counts units of four bytes, hence the factor above. With 65535 units,
    // maxBytes is 262140 and a part is 65535 bytes; far larger limits end at 256 KiB.
    m_chunk = std::clamp<std::size_t>(maxBytes / 4, 4096, 256 * 1024);
    m_targets = internAtom(connection, "TARGETS");
    m_timestamp = internAtom(connection, "TIMESTAMP");
    m_multiple = internAtom(connection, "MULTIPLE");
    m_incr = internAtom(connection, "INCR");
    m_utf8String = internAtom(connection, "UTF8_STRING");
    m_textPlainUtf8 = internAtom(connection, "text/plain;charset=utf-8");
    m_text = internAtom(connection, "TEXT");
    m_atomPair = internAtom(connection, "ATOM_PAIR");
}

xcb_atom_t SelectionServer::atom(const char *name) const
{
    return internAtom(m_connection, name);
}

// Events other than the awaited one are read and freed here, so this belongs before own(), while
// no request for the selection can be among them.
xcb_timestamp_t SelectionServer::serverTime(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    // Waiting for an event does not send what is still buffered; without this flush the wait could
    // last forever.
    xcb_flush(connection);
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const Reply<xcb_generic_event_t> owned(event);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (notify->window == window)
                return notify->time;
        }
    }
    return 0;
}

bool SelectionServer::own(xcb_atom_t selection, std::string utf8, xcb_timestamp_t time)
{
    m_selection = selection;
    m_time = time;
    m_utf8 = std::move(utf8);
    m_latin1 = utf8ToLatin1(m_utf8, &m_latin1Exact);
    // The entries point at the strings just replaced, and their offsets may lie beyond the end of
    // the new text.
    m_transfers.clear();
    xcb_set_selection_owner(m_connection, m_window, selection, time);
    // Setting the owner has no reply, and the server silently ignores it when the time is older
    // than the last change of owner. Asking who owns the selection is how success is known.
    const Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    return reply && reply->owner == m_window;
}

// Only reads the event; freeing it stays with the caller. Other is also returned after a transfer
// has moved on, so it does not mean that nothing was done.
SelectionServer::Outcome SelectionServer::handle(const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7F) {
    case XCB_SELECTION_REQUEST: {
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        if (request->owner != m_window || request->selection != m_selection)
            return Outcome::Other;
        answer(request);
        return Outcome::Served;
    }
    case XCB_SELECTION_CLEAR: {
        const auto *clear = reinterpret_cast<const xcb_selection_clear_event_t *>(event);
        if (clear->owner == m_window && clear->selection == m_selection)
            return Outcome::Lost;
        return Outcome::Other;
    }
    case XCB_PROPERTY_NOTIFY:
        continueTransfer(reinterpret_cast<const xcb_property_notify_event_t *>(event));
        return Outcome::Other;
    case XCB_DESTROY_NOTIFY: {
        // A requestor that went away reads no more.
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window;
        // The window no longer exists, so its event mask must not be touched again; that is what
        // the second argument says.
        dropTransfers([window](const Transfer &t) { return t.window == window; }, true);
        return Outcome::Other;
    }
    default:
        return Outcome::Other;
    }
}

void SelectionServer::answer(const xcb_selection_request_event_t *request)
{
    // Old clients name no property: the target's name serves as one.
    const xcb_atom_t property = request->property != XCB_NONE ? request->property : request->target;
    bool done = false;
    // A request from before the time this window took the selection is
    // for an earlier owner's data.
    if (request->time == XCB_CURRENT_TIME || request->time >= m_time) {
        // MULTIPLE without a property has no list of pairs to read. It goes to convert(), which
        // does not know that target, and is refused.
        if (request->target == m_multiple && request->property != XCB_NONE) {
            // The requestor's property holds pairs of target and property;
            // each pair that cannot be converted gets None as its property.
            const Reply<xcb_get_property_reply_t> pairs(
                xcb_get_property_reply(m_connection,
                                       xcb_get_property(m_connection, 0, request->requestor, property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                       nullptr));
            // A property that does not exist comes back with format 0 and so counts as a refusal.
            if (pairs && pairs->format == 32) {
                auto *atoms = static_cast<xcb_atom_t *>(xcb_get_property_value(pairs.get()));
                const int count = xcb_get_property_value_length(pairs.get()) / 4;
                // The value length is in bytes, so 20 bytes are 5 atoms: the pairs at 0 and 2 are
                // handled and the odd last atom is left as it is.
                for (int i = 0; i + 1 < count; i += 2) {
                    // A MULTIPLE inside a MULTIPLE is refused, which keeps the work to one level.
                    if (atoms[i] == m_multiple || !convert(request->requestor, atoms[i + 1], atoms[i]))
                        atoms[i + 1] = XCB_NONE;
                }
                // The list goes back even when every pair failed, because the None entries are how
                // the requestor learns which ones did.
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, property, m_atomPair,
                                    32, count, atoms);
                done = true;
            }
        } else {
            done = convert(request->requestor, property, request->target);
        }
    }

    // Comes after the property writes: the requestor reads the property as soon as it sees this
    // event.
    notify(m_connection, request, done ? property : XCB_NONE);
}

// Repeats the request's own fields so that the requestor can match the answer to it.
void SelectionServer::notify(xcb_connection_t *connection, const xcb_selection_request_event_t *request,
                             xcb_atom_t property)
{
    xcb_selection_notify_event_t notify;
    std::memset(&notify, 0, sizeof notify);
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = property;
    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notify));
    // Also sends the property writes that convert() and write() left in the buffer.
    xcb_flush(connection);
}

// Returns false when nothing was written, which the caller passes on as None in place of the
// property.
bool SelectionServer::convert(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target)
{
    if (property == XCB_NONE)
        return false;
    if (target == m_targets) {
        const xcb_atom_t targets[] = {m_targets,       m_timestamp,     m_multiple, m_utf8String,
                                      m_textPlainUtf8, XCB_ATOM_STRING, m_text};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            sizeof targets / sizeof targets[0], targets);
        return true;
    }
    if (target == m_timestamp) {
        const uint32_t time = m_time;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &time);
        return true;
    }
    if (target == m_utf8String || target == m_textPlainUtf8)
        return write(requestor, property, target, m_utf8);
    // A request for STRING is served even when the text does not fit Latin-1; the characters
    // beyond it arrive as "?".
    if (target == XCB_ATOM_STRING)
        return write(requestor, property, XCB_ATOM_STRING, m_latin1);
    if (target == m_text) {
        // The owner chooses the encoding of TEXT: Latin-1 where it holds
        // the whole text, which every client reads, else UTF-8.
        if (m_latin1Exact)
            return write(requestor, property, XCB_ATOM_STRING, m_latin1);
        // The type names the encoding chosen, since the target TEXT alone does not tell it.
        return write(requestor, property, m_utf8String, m_utf8);
    }
    return false;
}

// The data must be m_utf8 or m_latin1, because a transfer keeps its address after this returns. A
// text of exactly m_chunk bytes still goes out whole; one byte more starts increments.
bool SelectionServer::write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const std::string &data)
{
    if (data.size() <= m_chunk) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8, data.size(),
                            data.data());
        return true;
    }
    // In increments: the property first says how much will come; each
    // time the requestor deletes it, the next part follows, and an empty
    // part ends the transfer.
    // A request into a property that a transfer still uses starts that
    // one anew.
    dropTransfers(
        [requestor, property](const Transfer &t) { return t.window == requestor && t.property == property; });
    if (m_transfers.size() >= MaxTransfers) {
        const auto victim = transferToGiveUp();
        if (victim == m_transfers.end())
            return false;  // every one held is being read: this one waits for a later request
        const Transfer *dropped = &*victim;
        dropTransfers([dropped](const Transfer &t) { return &t == dropped; });
    }
    // Must follow the drops above, which may have ended the watch on this same window, and precede
    // the INCR write, whose deletion by the requestor asks for the first part.
    watchWindow(requestor, true);
    // The announced size is only a lower bound in the INCR protocol, so capping it does not
    // shorten the transfer.
    const uint32_t size = data.size() > UINT32_MAX ? UINT32_MAX : uint32_t(data.size());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
    m_transfers.push_back(Transfer{requestor, property, type, &data, 0, Clock::now()});
    return true;
}

std::vector<SelectionServer::Transfer>::iterator SelectionServer::transferToGiveUp()
{
    // One that its requestor reads is never given up for another: a paste
    // goes on however many requests nobody reads come meanwhile. Of those
    // not read yet, the oldest of the requestor that holds the most: a
    // client that asks for many at once and reads none pays for them, not
    // the paste whose first part was due while its requests came in.
    std::size_t most = 0;
    auto victim = m_transfers.end();
    for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
        if (it->offset != 0)
            continue;
        const auto window = it->window;
        const auto held =
            std::size_t(std::count_if(m_transfers.begin(), m_transfers.end(), [window](const Transfer &t) {
                return t.window == window && t.offset == 0;
            }));
        // The first unread entry always wins, as held is at least 1 and most is 0, so victim is
        // never dereferenced while it is still the end. If one window has three unread and another
        // has one, the oldest of the three goes; equal counts are settled by age.
        if (held > most || (held == most && it->moved < victim->moved)) {
            most = held;
            victim = it;
        }
    }
    return victim;
}

void SelectionServer::continueTransfer(const xcb_property_notify_event_t *event)
{
    // The server's own writes to the property are reported too, with another state; only a
    // deletion means that the requestor took the last part.
    if (event->state != XCB_PROPERTY_DELETE)
        return;
    const auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [event](const Transfer &t) {
        return t.window == event->window && t.property == event->atom;
    });
    if (it == m_transfers.end())
        return;
    // With parts of 65535 bytes, a text of 150000 goes out as 65535, 65535, 18930 and finally 0
    // bytes.
    const std::size_t part = std::min(m_chunk, it->data->size() - it->offset);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, it->window, it->property, it->type, 8, part,
                        it->data->data() + it->offset);
    // A nonzero offset also marks the transfer as being read, which protects it in
    // transferToGiveUp().
    it->offset += part;
    it->moved = Clock::now();
    if (part == 0) {
        const Transfer *ended = &*it;
        dropTransfers([ended](const Transfer &t) { return &t == ended; });
    }
    xcb_flush(m_connection);
}

// Calls drop twice for the entries, once to note their windows before they are erased and once to
// erase them, so it must give the same answer both times.
template <typename Drop> void SelectionServer::dropTransfers(Drop drop, bool gone)
{
    std::vector<xcb_window_t> windows;
    for (const Transfer &t : m_transfers) {
        if (drop(t))
            windows.push_back(t.window);
    }
    if (windows.empty())
        return;
    m_transfers.erase(std::remove_if(m_transfers.begin(), m_transfers.end(), drop), m_transfers.end());
    if (m_transfers.empty())
        std::vector<Transfer>().swap(m_transfers);  // its memory too
    if (gone)
        return;
    // The event mask belongs to the window and not to one transfer, so it stays while another
    // transfer to that window runs.
    for (const xcb_window_t window : windows) {
        if (std::none_of(m_transfers.begin(), m_transfers.end(),
                         [window](const Transfer &t) { return t.window == window; }))
            watchWindow(window, false);
    }
}

// The result suits poll() as its timeout, where -1 waits without limit.
int SelectionServer::expire(Clock::time_point now)
{
    dropTransfers([now](const Transfer &t) { return now - t.moved >= StallLimit; });
    if (m_transfers.empty())
        return -1;
    Clock::time_point next = Clock::time_point::max();
    for (const Transfer &t : m_transfers)
        next = std::min(next, t.moved + StallLimit);
    // The cast cuts off fractions, so 2.4 ms left would become 2 and wake the caller too early;
    // adding 1 makes it 3.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    return int(std::clamp<long long>(ms, 1, 1000LL * StallLimit.count()));
}

// Only queues the change; callers have to flush. The mask is this client's own, so what others
// selected on the window stays.
void SelectionServer::watchWindow(xcb_window_t window, bool watch)
{
    // Its deletions of the property drive a transfer; its destruction ends it.
    const uint32_t mask = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY
                                : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
}
