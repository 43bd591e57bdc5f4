// What a user sees, measured from outside the program: the installed
// program runs on a private X display (Xvfb) with a window manager
// (openbox), over the benchmark's record file, in a window of 1600 x 1000
// pixels with "Both" chosen. Keys go in through XTest as a keyboard's would;
// the X server's DAMAGE reports tell when pixels change in the program's
// windows. A key lasts from the moment it is sent until the last damage
// that follows it, where "last" means that nothing more was drawn for
// kSettle; the time of that last damage's arrival is the key's end, and
// nothing is subtracted. Beside the program, in the same run and in
// turns, run the fair peer (stock Qt: QLineEdit, QListView, a string
// model), the floor (a window that draws one ready image on each key) and
// a Qt Widgets hello-world for the start. Each program has its own display,
// so each holds the keyboard focus of its own and none covers another.
//
// usage: brevlo-screen-bench PROGRAM_FOLDER TOOLS_FOLDER
//   PROGRAM_FOLDER  an installed program folder (make install-folder);
//                   the benchmark works in a copy of it
//   TOOLS_FOLDER    where the fair peer, the floor and the hello-world are
// BREVLO_SCREEN_BENCH_VERBOSE=1 prints each key as it is measured.
#include "Records.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A key or a start is over when nothing has been drawn for this long. Well
// below the half second after which a text cursor first blinks, well above
// any pause between two passes of drawing that one key causes.
constexpr auto kSettle = 150ms;
// What may pass before a program draws anything at all.
constexpr auto kGiveUp = 20s;
constexpr int kBlocks = 5;  // of every program's keys, taken in turns
constexpr int kStarts = 15;  // of each program, taken in turns
constexpr int kWarmUpStarts = 2;  // more of each before them, not counted
constexpr int kLaterKeys = 3;  // after each start's first key
constexpr auto kIdle = 60s;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// BREVLO_SCREEN_BENCH_VERBOSE=1 prints every key's time and what it drew.
bool g_verbose = false;

// The run's temporary folder, kept when the run fails: the programs' logs.
std::string g_work;

// Every process this run has started and not yet ended, so that a failure
// or an interruption ends them too.
volatile pid_t g_children[64];

void remember(pid_t pid)
{
    for (volatile pid_t &slot : g_children) {
        if (slot == 0) {
            slot = pid;
            return;
        }
    }
}

void forget(pid_t pid)
{
    for (volatile pid_t &slot : g_children) {
        if (slot == pid)
            slot = 0;
    }
}

void endChildren()
{
    for (volatile pid_t &slot : g_children) {
        if (slot > 0)
            kill(slot, SIGKILL);
    }
}

void interrupted(int)
{
    endChildren();
    _exit(130);
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "screen bench: %s\n", what.c_str());
    if (!g_work.empty())
        std::fprintf(stderr, "screen bench: the logs are kept in %s/logs\n", g_work.c_str());
    endChildren();
    std::exit(1);
}

// ---------------------------------------------------------------- samples

struct Spread
{
    double median = NAN, q1 = NAN, q3 = NAN, min = NAN, max = NAN;
    size_t n = 0;
};

double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t low = size_t(std::floor(at));
    const size_t high = std::min(v.size() - 1, low + 1);
    return v[low] + (v[high] - v[low]) * (at - double(low));
}

Spread spreadOf(const std::vector<double> &v)
{
    Spread s;
    s.n = v.size();
    if (v.empty())
        return s;
    s.median = quantile(v, 0.5);
    s.q1 = quantile(v, 0.25);
    s.q3 = quantile(v, 0.75);
    s.min = *std::min_element(v.begin(), v.end());
    s.max = *std::max_element(v.begin(), v.end());
    return s;
}

std::string describe(const Spread &s, const char *unit)
{
    char text[200];
    std::snprintf(text, sizeof text, "%.2f%s (quartiles %.2f-%.2f, min-max %.2f-%.2f, n=%zu)", s.median, unit,
                  s.q1, s.q3, s.min, s.max, s.n);
    return text;
}

// A figure a over b: the ratio of the medians, its spread a's quartiles
// over b's median.
struct Ratio
{
    double value = NAN, low = NAN, high = NAN;
};

Ratio ratioOf(const Spread &a, const Spread &b)
{
    return {a.median / b.median, a.q1 / b.median, a.q3 / b.median};
}

std::string describe(const Ratio &r)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f (%.3f-%.3f)", r.value, r.low, r.high);
    return text;
}

// ---------------------------------------------------------------- processes

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, int outFd = -1)
{
    std::vector<char *> args, vars;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &v : env)
        vars.push_back(const_cast<char *>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    remember(pid);
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            forget(pid);
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    forget(pid);
}

// Folders of the run's own: home, configuration, data, runtime, and a
// session bus address that leads nowhere (as in the end-to-end tests: with
// no address at all the D-Bus library would start a bus of its own). The
// display and every Qt variable of the calling shell are left out, so that
// each program sees the same plain environment.
struct Session
{
    std::string root;
    std::vector<std::string> env;

    explicit Session(const std::string &dir)
        : root(dir)
    {
        for (const char *sub : {"/home", "/config", "/data", "/runtime"})
            mkdir((root + sub).c_str(), 0700);
        for (char **e = environ; *e; ++e) {
            const std::string v = *e;
            static const char *const dropped[] = {
                "DISPLAY=",        "WAYLAND_DISPLAY=", "QT_", "XDG_", "HOME=", "DBUS_SESSION_BUS_ADDRESS=",
                "SESSION_MANAGER="};
            if (std::none_of(std::begin(dropped), std::end(dropped),
                             [&](const char *p) { return v.rfind(p, 0) == 0; }))
                env.push_back(v);
        }
        env.push_back("HOME=" + root + "/home");
        env.push_back("XDG_CONFIG_HOME=" + root + "/config");
        env.push_back("XDG_DATA_HOME=" + root + "/data");
        env.push_back("XDG_RUNTIME_DIR=" + root + "/runtime");
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/runtime/no-session-bus");
        env.push_back("QT_QPA_PLATFORM=xcb");
        if (!std::getenv("LANG") && !std::getenv("LC_ALL"))
            env.push_back("LANG=C.UTF-8");
    }

    std::vector<std::string> onDisplay(const std::string &display) const
    {
        std::vector<std::string> e = env;
        e.push_back("DISPLAY=" + display);
        return e;
    }
};

// The context switches, voluntary and not, of every thread of a process,
// by thread.
std::map<std::string, long long> switchesByThread(pid_t pid)
{
    std::map<std::string, long long> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return out;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        long long count = 0;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0
                || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                count += std::atoll(line.substr(line.find(':') + 1).c_str());
        }
        out[entry->d_name] = count;
    }
    closedir(dir);
    return out;
}

// Counts a process's wakeups while it idles: the context switches of all
// its threads, sampled often, so that a thread that ends meanwhile still
// counts with what it did up to its last sample, and one that starts counts
// whole.
class IdleCount
{
public:
    explicit IdleCount(pid_t pid)
        : m_pid(pid)
    {
        for (const auto &[tid, count] : switchesByThread(pid))
            m_threads[tid] = {count, count};
        m_atStart = int(m_threads.size());
    }

    void sample()
    {
        const auto now = switchesByThread(m_pid);
        m_atEnd = int(now.size());
        for (const auto &[tid, count] : now) {
            auto it = m_threads.find(tid);
            if (it == m_threads.end())
                m_threads[tid] = {0, count};
            else
                it->second.second = count;
        }
    }

    long long switches() const
    {
        long long sum = 0;
        for (const auto &[tid, counts] : m_threads)
            sum += counts.second - counts.first;
        return sum;
    }

    std::string threads() const { return std::to_string(m_atStart) + "->" + std::to_string(m_atEnd); }

private:
    pid_t m_pid;
    std::map<std::string, std::pair<long long, long long>> m_threads;  // first and last count seen
    int m_atStart = 0, m_atEnd = 0;
};

// ---------------------------------------------------------------- X

constexpr xcb_keysym_t kBackSpace = 0xff08, kTab = 0xff09, kRight = 0xff53, kShift = 0xffe1;

// One private X display with openbox, and a connection that watches every
// window made on it: from its creation on, the X server reports each
// rectangle drawn into it.
class Display
{
public:
    Display(const Session &session, const std::string &logDir, const std::string &name)
        : m_session(session)
    {
        int fds[2];
        if (pipe(fds) != 0)
            fail("no pipe");
        const int log =
            open((logDir + "/" + name + "-xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1200x24",
                          "-nolisten", "tcp", "-dpi", "96"},
                         session.env, log);
        close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            fail("Xvfb did not start (see " + logDir + "/" + name + "-xvfb.log)");
        m_name = ":" + number;
        m_c = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_c))
            fail("cannot connect to Xvfb on " + m_name);
        fcntl(xcb_get_file_descriptor(m_c), F_SETFD, FD_CLOEXEC);
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (!damage || !damage->present)
            fail("the X server has no DAMAGE extension");
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));
        const xcb_query_extension_reply_t *test = xcb_get_extension_data(m_c, &xcb_test_id);
        if (!test || !test->present)
            fail("the X server has no XTEST extension");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        readKeyboard();
        startWindowManager(logDir + "/" + name + "-openbox.log");
    }

    ~Display()
    {
        for (pid_t pid : m_programs)
            stop(pid);
        stop(m_wm);
        if (m_c)
            xcb_disconnect(m_c);
        stop(m_server);
    }

    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Starts a program on this display; the time of the exec's start is
    // kept for startedAt().
    pid_t launch(const std::vector<std::string> &argv, const std::string &log)
    {
        pump(Clock::now());
        m_drawn = false;
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        m_startedAt = Clock::now();
        const pid_t pid = spawn(argv, m_session.onDisplay(m_name), fd);
        close(fd);
        if (pid < 0)
            fail("cannot start " + argv[0]);
        m_programs.insert(pid);
        return pid;
    }

    void end(pid_t pid)
    {
        stop(pid);
        m_programs.erase(pid);
        pump(Clock::now() + 20ms);
    }

    Clock::time_point startedAt() const { return m_startedAt; }

    // Waits until something has been drawn and then nothing for kSettle;
    // gives the time the last drawing arrived.
    Clock::time_point drawnAndSettled(const std::string &what)
    {
        const Clock::time_point start = Clock::now();
        m_drawn = false;
        m_rectangles = 0;
        while (true) {
            pump(Clock::now() + 5ms);
            const Clock::time_point now = Clock::now();
            if (m_drawn && now - m_lastDamage >= kSettle) {
                if (g_verbose)
                    std::printf("    %s %s drawn %.2f ms after its start, %d damage reports\n", m_name.c_str(),
                                what.c_str(), msBetween(m_startedAt, m_lastDamage), m_rectangles);
                return m_lastDamage;
            }
            if (now - start > kGiveUp)
                fail(what + " drew nothing on " + m_name);
        }
    }

    // Waits until nothing has been drawn for kSettle (at once if nothing is
    // being drawn).
    void quiet()
    {
        const Clock::time_point start = Clock::now();
        pump(Clock::now());
        while (m_drawn && Clock::now() - m_lastDamage < kSettle && Clock::now() - start < kGiveUp)
            pump(Clock::now() + 5ms);
        m_drawn = false;
    }

    // Waits up to `limit` for the next drawing (a blinking cursor's), so
    // that what follows starts early in the blink's half period.
    void nextDrawing(std::chrono::milliseconds limit)
    {
        pump(Clock::now());
        m_drawn = false;
        const Clock::time_point until = Clock::now() + limit;
        while (!m_drawn && Clock::now() < until)
            pump(Clock::now() + 2ms);
        m_drawn = false;
    }

    // The window the window manager lists for the program, 0 if none yet.
    xcb_window_t clientOf(pid_t pid)
    {
        for (const xcb_window_t w : windowProperty(m_root, "_NET_CLIENT_LIST")) {
            const std::vector<uint32_t> pids = cardinals(w, "_NET_WM_PID");
            if (!pids.empty() && pid_t(pids[0]) == pid)
                return w;
        }
        return 0;
    }

    // Waits until the program's window has the keyboard focus; gives it.
    xcb_window_t focused(pid_t pid, const std::string &what)
    {
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < kGiveUp) {
            const xcb_window_t client = clientOf(pid);
            xcb_get_input_focus_reply_t *focus =
                xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
            const xcb_window_t has = focus ? focus->focus : 0;
            free(focus);
            if (client && has == client)
                return client;
            pump(Clock::now() + 5ms);
        }
        fail(what + " never got the keyboard focus");
    }

    std::pair<int, int> sizeOf(xcb_window_t w)
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        if (!g)
            fail("cannot read a window's size");
        const std::pair<int, int> size{g->width, g->height};
        free(g);
        return size;
    }

    struct Drawn
    {
        double ms = NAN;  // from the key's send to the last damage
        int rectangles = 0;  // damage reports after the key
        int tallest = 0;  // the tallest damaged rectangle, in pixels
    };

    // Sends one key (with Shift held, if asked) as a keyboard would, down
    // and up, and waits until the drawing it caused has settled.
    Drawn key(xcb_keysym_t keysym, bool shift = false)
    {
        pump(Clock::now());  // what was drawn before the key is not the key's
        m_drawn = false;
        m_rectangles = 0;
        m_tallest = 0;
        const xcb_keycode_t code = keycode(keysym), shiftCode = keycode(kShift);
        const Clock::time_point sent = Clock::now();
        if (shift)
            fake(XCB_KEY_PRESS, shiftCode);
        fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_RELEASE, code);
        if (shift)
            fake(XCB_KEY_RELEASE, shiftCode);
        xcb_flush(m_c);
        Drawn d;
        while (true) {
            pump(Clock::now() + 2ms);
            const Clock::time_point now = Clock::now();
            if (m_drawn && now - m_lastDamage >= kSettle)
                break;
            if (!m_drawn && now - sent > 3s)
                return d;  // nothing changed on the screen
        }
        d.ms = msBetween(sent, m_lastDamage);
        d.rectangles = m_rectangles;
        d.tallest = m_tallest;
        if (g_verbose)
            std::printf("    %s key %#x: %.2f ms, %d damage reports, the tallest %d px\n", m_name.c_str(), keysym,
                        d.ms, d.rectangles, d.tallest);
        return d;
    }

private:
    void fake(uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(m_c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // Handles every event that comes in until `until`; each damage report
    // is timed as it arrives.
    void pump(Clock::time_point until)
    {
        const int fd = xcb_get_file_descriptor(m_c);
        xcb_flush(m_c);
        while (true) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                handle(event);
                free(event);
            }
            if (xcb_connection_has_error(m_c))
                fail("lost the connection to the X server " + m_name);
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
            if (left <= 0)
                return;
            pollfd p{fd, POLLIN, 0};
            timespec wait{time_t(left / 1000000), long(left % 1000000) * 1000};
            ppoll(&p, 1, &wait, nullptr);
        }
    }

    void handle(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            // Watched from its creation, before it can be mapped and drawn.
            const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (created->parent == m_root) {
                xcb_damage_create(m_c, xcb_generate_id(m_c), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                xcb_flush(m_c);
            }
        } else if (type == m_damageEvent) {
            const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            m_lastDamage = Clock::now();
            m_drawn = true;
            ++m_rectangles;
            m_tallest = std::max<int>(m_tallest, damage->area.height);
        }
    }

    void readKeyboard()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, count), nullptr);
        if (!map)
            fail("cannot read the keyboard map");
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count; ++k) {
            const xcb_keysym_t sym = syms[k * map->keysyms_per_keycode];
            if (sym && !m_keycodes.count(sym))
                m_keycodes[sym] = xcb_keycode_t(setup->min_keycode + k);
        }
        free(map);
    }

    xcb_keycode_t keycode(xcb_keysym_t sym) const
    {
        const auto it = m_keycodes.find(sym);
        if (it == m_keycodes.end())
            fail("the keyboard map has no key for keysym " + std::to_string(sym));
        return it->second;
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    std::vector<uint32_t> property(xcb_window_t w, const char *name, xcb_atom_t type)
    {
        std::vector<uint32_t> out;
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(name), type, 0, 4096), nullptr);
        if (r && r->format == 32) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return out;
    }

    std::vector<uint32_t> windowProperty(xcb_window_t w, const char *name)
    {
        return property(w, name, XCB_ATOM_WINDOW);
    }

    std::vector<uint32_t> cardinals(xcb_window_t w, const char *name)
    {
        return property(w, name, XCB_ATOM_CARDINAL);
    }

    bool exists(xcb_window_t w)
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        free(g);
        return g != nullptr;
    }

    // openbox is up once its check window is named on the root and exists.
    // On a loaded machine its first connection has been seen to fail; it
    // is then started again.
    void startWindowManager(const std::string &log)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            m_wm = spawn({"openbox", "--sm-disable"}, m_session.onDisplay(m_name), fd);
            close(fd);
            for (int i = 0; i < 750; ++i) {
                const std::vector<uint32_t> check = windowProperty(m_root, "_NET_SUPPORTING_WM_CHECK");
                if (!check.empty() && exists(check[0]))
                    return;
                if (waitpid(m_wm, nullptr, WNOHANG) == m_wm) {
                    forget(m_wm);
                    m_wm = -1;
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            stop(m_wm);
        }
        m_wm = -1;
        fail("openbox did not start (see " + log + ")");
    }

    const Session &m_session;
    pid_t m_server = -1, m_wm = -1;
    std::set<pid_t> m_programs;
    std::string m_name;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    std::map<xcb_keysym_t, xcb_keycode_t> m_keycodes;
    Clock::time_point m_startedAt, m_lastDamage;
    bool m_drawn = false;
    int m_rectangles = 0, m_tallest = 0;
};

// ---------------------------------------------------------------- the run

struct Paths
{
    std::string work;  // the run's temporary folder
    std::string program;  // the program, in its program folder
    std::string records;  // its list.dat
    std::string peer, floor, hello;
    std::string logs;
};

// The keys typed into every program, over and over, from an empty box:
// letters that find many records, backspaces, and a query that finds
// nothing ("qx", "qxj"). Each with the kind it counts under.
enum Kind { Letter, Backspace, NoHits, kKinds };
const char *const kKindNames[kKinds] = {"letters", "backspaces", "no hits"};
struct TypedKey
{
    xcb_keysym_t sym;
    Kind kind;
};
const std::vector<TypedKey> kCycle = {
    {'s', Letter}, {'t', Letter}, {kBackSpace, Backspace}, {kBackSpace, Backspace}, {'q', Letter},
    {'x', NoHits}, {'j', NoHits}, {kBackSpace, NoHits},    {kBackSpace, Backspace}, {kBackSpace, Backspace},
};

struct KeyTimes
{
    std::vector<double> all;
    std::vector<double> byKind[kKinds];
    int lost = 0;  // keys after which nothing was drawn
};

struct KeyPhase
{
    KeyTimes brevlo, peer, floor;
    double brevloIdle = NAN, peerIdle = NAN;
    std::string idleNote;
    int width = 0, height = 0;
};

void typeCycle(Display &d, KeyTimes &times)
{
    // The first key of a block starts right after a blink of the text
    // cursor; each key after it restarts the blinking, so none is in a
    // key's time.
    d.nextDrawing(600ms);
    for (const TypedKey &k : kCycle) {
        const Display::Drawn drawn = d.key(k.sym);
        if (std::isnan(drawn.ms)) {
            ++times.lost;
            continue;
        }
        times.all.push_back(drawn.ms);
        times.byKind[k.kind].push_back(drawn.ms);
    }
}

// "Both": from the search box, Tab, Tab reach the options, Right, Right
// choose "Both", Shift+Tab twice returns to the box. Checked by a digit,
// which only data hold: with "Both" the list fills.
void chooseBoth(Display &d)
{
    for (const auto &[sym, shift] : std::vector<std::pair<xcb_keysym_t, bool>>{
             {kTab, false}, {kTab, false}, {kRight, false}, {kRight, false}, {kTab, true}, {kTab, true}}) {
        d.key(sym, shift);
        d.quiet();
    }
    const Display::Drawn digit = d.key('7');
    if (digit.tallest < 200)
        fail("could not choose \"Both\" in the program: a digit filled no list");
    d.key(kBackSpace);
}

KeyPhase keyPhase(const Session &session, const Paths &paths, bool idle)
{
    KeyPhase phase;
    Display brevloDisplay(session, paths.logs, "brevlo"), peerDisplay(session, paths.logs, "peer"),
        floorDisplay(session, paths.logs, "floor");

    const pid_t brevlo = brevloDisplay.launch({paths.program}, paths.logs + "/brevlo.log");
    brevloDisplay.drawnAndSettled("the program");
    const xcb_window_t window = brevloDisplay.focused(brevlo, "the program");
    std::tie(phase.width, phase.height) = brevloDisplay.sizeOf(window);
    const std::string w = std::to_string(phase.width), h = std::to_string(phase.height);

    const pid_t peer = peerDisplay.launch({paths.peer, paths.records, w, h}, paths.logs + "/peer.log");
    peerDisplay.drawnAndSettled("the fair peer");
    peerDisplay.focused(peer, "the fair peer");
    const pid_t floor = floorDisplay.launch({paths.floor, w, h}, paths.logs + "/floor.log");
    floorDisplay.drawnAndSettled("the floor");
    floorDisplay.focused(floor, "the floor");

    chooseBoth(brevloDisplay);

    struct Side
    {
        Display *display;
        KeyTimes *times;
    };
    const Side sides[] = {
        {&brevloDisplay, &phase.brevlo}, {&peerDisplay, &phase.peer}, {&floorDisplay, &phase.floor}};
    for (int block = 0; block < kBlocks; ++block) {
        for (int i = 0; i < 3; ++i) {
            const Side &s = sides[(block + i) % 3];
            typeCycle(*s.display, *s.times);
        }
    }

    if (idle) {
        // Another window takes the focus (a hello-world on each display),
        // then both programs are left alone.
        const pid_t hello1 = brevloDisplay.launch({paths.hello, "400", "300"}, paths.logs + "/hello.log");
        const pid_t hello2 = peerDisplay.launch({paths.hello, "400", "300"}, paths.logs + "/hello.log");
        brevloDisplay.focused(hello1, "the hello-world");
        peerDisplay.focused(hello2, "the hello-world");
        brevloDisplay.quiet();
        peerDisplay.quiet();
        std::this_thread::sleep_for(1s);
        IdleCount brevloCount(brevlo), peerCount(peer);
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < kIdle) {
            std::this_thread::sleep_for(250ms);
            brevloCount.sample();
            peerCount.sample();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        phase.brevloIdle = double(brevloCount.switches()) / seconds;
        phase.peerIdle = double(peerCount.switches()) / seconds;
        std::ostringstream note;
        note << "threads " << brevloCount.threads() << ", the peer's " << peerCount.threads();
        phase.idleNote = note.str();
    }
    return phase;
}

struct StartPhase
{
    std::vector<double> brevlo, hello, firstKey, laterKey, firstKeyWait;
};

StartPhase startPhase(const Session &session, const Paths &paths, int width, int height)
{
    StartPhase phase;
    Display d(session, paths.logs, "starts");
    const auto startBrevlo = [&](bool counted) {
        const pid_t pid = d.launch({paths.program}, paths.logs + "/brevlo-starts.log");
        const Clock::time_point drawn = d.drawnAndSettled("the program");
        d.focused(pid, "the program");
        // The first key ~kSettle after the window is drawn, into the box,
        // with the option a start has ("Handle"); then the same letter
        // again, each time into an empty box.
        const double waited = msBetween(drawn, Clock::now());
        const Display::Drawn first = d.key('a');
        std::vector<double> later;
        for (int i = 0; i < kLaterKeys; ++i) {
            d.key(kBackSpace);
            later.push_back(d.key('a').ms);
        }
        d.end(pid);
        if (!counted)
            return;
        phase.brevlo.push_back(msBetween(d.startedAt(), drawn));
        phase.firstKeyWait.push_back(waited);
        if (!std::isnan(first.ms))
            phase.firstKey.push_back(first.ms);
        for (double ms : later)
            if (!std::isnan(ms))
                phase.laterKey.push_back(ms);
    };
    const auto startHello = [&](bool counted) {
        const pid_t pid =
            d.launch({paths.hello, std::to_string(width), std::to_string(height)}, paths.logs + "/hello.log");
        const Clock::time_point drawn = d.drawnAndSettled("the hello-world");
        d.end(pid);
        if (counted)
            phase.hello.push_back(msBetween(d.startedAt(), drawn));
    };
    for (int i = 0; i < kWarmUpStarts + kStarts; ++i) {
        const bool counted = i >= kWarmUpStarts;
        if (i % 2 == 0) {
            startBrevlo(counted);
            startHello(counted);
        } else {
            startHello(counted);
            startBrevlo(counted);
        }
    }
    return phase;
}

// ---------------------------------------------------------------- files

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.good())
        fail("cannot write " + path);
}

// The window's outer size in twips at 96 dots an inch (15 twips a pixel):
// 1600 x 1000 pixels, at 40 pixels from the top left corner.
std::string windowSettings()
{
    std::string s = " 24000 \r\n 15000 \r\n 600 \r\n 600 \r\n";
    for (int i = 0; i < 10; ++i)
        s += "0\r\n";
    return s;
}

void copyFolder(const std::string &from, const std::string &to)
{
    const pid_t pid = spawn({"cp", "-a", from + "/.", to}, {"PATH=/usr/bin:/bin"});
    int status = 0;
    const bool ended = pid > 0 && waitpid(pid, &status, 0) == pid;
    forget(pid);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("cannot copy the program folder " + from);
}

void removeFolder(const std::string &path)
{
    const pid_t pid = spawn({"rm", "-rf", "--", path}, {"PATH=/usr/bin:/bin"});
    if (pid > 0) {
        waitpid(pid, nullptr, 0);
        forget(pid);
    }
}

bool pinToTwoCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// ---------------------------------------------------------------- figures

void printTimes(const char *label, const char *who, const KeyTimes &t)
{
    std::printf("  %s %-9s all %s%s\n", label, who, describe(spreadOf(t.all), " ms").c_str(),
                t.lost ? (", " + std::to_string(t.lost) + " keys drew nothing").c_str() : "");
    for (int k = 0; k < kKinds; ++k)
        std::printf("  %s %-9s   %-10s %s\n", label, who, kKindNames[k],
                    describe(spreadOf(t.byKind[k]), " ms").c_str());
}

void figure(const char *name, const Ratio &all, const Ratio &two, const char *target, bool hasTwo = true)
{
    const double limit = std::atof(target + 3);
    std::printf("%s %s (target %s: %s)", name, describe(all).c_str(), target,
                !std::isnan(all.value) && all.value <= limit ? "met" : "NOT MET");
    if (hasTwo)
        std::printf("; on CPUs 0,1 %s", describe(two).c_str());
    std::printf("\n");
}
}

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER TOOLS_FOLDER\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    g_verbose = std::getenv("BREVLO_SCREEN_BENCH_VERBOSE")
        && std::strcmp(std::getenv("BREVLO_SCREEN_BENCH_VERBOSE"), "1") == 0;
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, interrupted);
    signal(SIGTERM, interrupted);
    char pattern[] = "/tmp/brevlo-screen-bench.XXXXXX";
    const char *tmp = mkdtemp(pattern);
    if (!tmp)
        fail("no temporary folder");
    Paths paths;
    paths.work = tmp;
    g_work = tmp;
    const std::string programFolder = paths.work + "/program";
    mkdir(programFolder.c_str(), 0700);
    copyFolder(argv[1], programFolder);
    paths.program = programFolder + "/brevlo";
    paths.records = programFolder + "/list.dat";
    paths.logs = paths.work + "/logs";
    mkdir(paths.logs.c_str(), 0700);
    const std::string tools = argv[2];
    paths.peer = tools + "/brevlo-fair-peer";
    paths.floor = tools + "/brevlo-key-floor";
    paths.hello = tools + "/brevlo-hello-world";
    writeFile(paths.records, Records::file());
    writeFile(programFolder + "/QZ.ini", windowSettings());
    const Session session(paths.work);

    std::printf("screen bench: %d records, keys end %lld ms after the last damage with none after it\n",
                Records::kCount, static_cast<long long>(kSettle.count()));
    const KeyPhase keys = keyPhase(session, paths, true);
    std::printf("  the program's window: %d x %d pixels inside the frame\n", keys.width, keys.height);
    const StartPhase starts = startPhase(session, paths, keys.width, keys.height);
    const bool pinned = pinToTwoCores();
    if (!pinned)
        std::printf("  could not keep to CPUs 0,1: the second set is on all CPUs\n");
    const KeyPhase keys2 = keyPhase(session, paths, false);
    const StartPhase starts2 = startPhase(session, paths, keys.width, keys.height);

    for (const auto &[label, k] :
         {std::pair<const char *, const KeyPhase *>{"all CPUs", &keys}, {"CPUs 0,1", &keys2}}) {
        printTimes(label, "brevlo", k->brevlo);
        printTimes(label, "fair-peer", k->peer);
        printTimes(label, "floor", k->floor);
    }
    for (const auto &[label, s] :
         {std::pair<const char *, const StartPhase *>{"all CPUs", &starts}, {"CPUs 0,1", &starts2}}) {
        std::printf("  %s start brevlo      %s\n", label, describe(spreadOf(s->brevlo), " ms").c_str());
        std::printf("  %s start hello-world %s\n", label, describe(spreadOf(s->hello), " ms").c_str());
        std::printf("  %s first key %s, sent %s after the window was drawn\n", label,
                    describe(spreadOf(s->firstKey), " ms").c_str(),
                    describe(spreadOf(s->firstKeyWait), " ms").c_str());
        std::printf("  %s later key %s\n", label, describe(spreadOf(s->laterKey), " ms").c_str());
    }
    std::printf("  idle: the fair peer %.3f wakeups/s; %s\n", keys.peerIdle, keys.idleNote.c_str());

    figure("key_to_pixels_vs_floor", ratioOf(spreadOf(keys.brevlo.all), spreadOf(keys.floor.all)),
           ratioOf(spreadOf(keys2.brevlo.all), spreadOf(keys2.floor.all)), "<= 1.75");
    figure("key_to_pixels_vs_fair_peer", ratioOf(spreadOf(keys.brevlo.all), spreadOf(keys.peer.all)),
           ratioOf(spreadOf(keys2.brevlo.all), spreadOf(keys2.peer.all)), "<= 0.3");
    figure("first_key_vs_later_key", ratioOf(spreadOf(starts.firstKey), spreadOf(starts.laterKey)),
           ratioOf(spreadOf(starts2.firstKey), spreadOf(starts2.laterKey)), "<= 1.3");
    figure("start_vs_hello_world", ratioOf(spreadOf(starts.brevlo), spreadOf(starts.hello)),
           ratioOf(spreadOf(starts2.brevlo), spreadOf(starts2.hello)), "<= 1.3");
    std::printf(
        "idle_wakeups_per_s %.3f (context switches of all threads over %lld s, unfocused) (target 0: %s)\n",
        keys.brevloIdle, static_cast<long long>(kIdle.count()), keys.brevloIdle == 0 ? "met" : "NOT MET");
    removeFolder(paths.work);
    return 0;
}
