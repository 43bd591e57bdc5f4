// Start-up as the user sees it: the real program started in a program
// folder of its own, on an X display of the benchmark's own, from the exec
// until its main window's pixels have arrived on the screen, every pass of
// the first painting; with the largest record file against none. The
// program is watched only from outside, through the X server's report of
// what was drawn into its windows, so nothing in it is there for the
// benchmark.
#include "Dataset.h"
#include "Figures.h"

#include "store/RecordStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRuns = 15;  // of each kind, taken in turns
constexpr int kWarmUps = 2;
// The first painting is over when nothing has been drawn for this long
// (well below the half second after which a text cursor first blinks).
constexpr auto kQuiet = 300ms;
constexpr auto kGiveUp = 20s;

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    std::vector<char *> args, vars;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &v : env)
        vars.push_back(const_cast<char *>(v.c_str()));
    vars.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), vars.data()) != 0)
        return -1;
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The environment of this process without the variables that would send
// a program to another display or platform, plus the given ones.
std::vector<std::string> environmentWith(const std::vector<std::string> &extra)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0
            || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// A private X display, with the DAMAGE extension telling what is drawn.
class Display
{
public:
    Display()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1200x24",
                          "-nolisten", "tcp", "-dpi", "96"},
                         environmentWith({}));
        close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        m_name = ":" + number;
        m_connection = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        // The programs started here get no share of this connection.
        fcntl(xcb_get_file_descriptor(m_connection), F_SETFD, FD_CLOEXEC);
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }

    ~Display()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        stop(m_server);
    }

    bool ready() const { return m_ready; }
    const std::string &name() const { return m_name; }

    // Starts the program and gives the time from its exec to the end of
    // its first painting; negative when it drew nothing.
    double msToFirstPaint(const std::vector<std::string> &argv)
    {
        drain();
        const Clock::time_point start = Clock::now();
        const pid_t program = spawn(argv, environmentWith({"DISPLAY=" + m_name, "QT_QPA_PLATFORM=xcb"}));
        if (program < 0)
            return -1;
        std::set<xcb_window_t> windows;
        std::vector<xcb_damage_damage_t> damages;
        Clock::time_point lastDrawn;
        bool drawn = false;
        const int fd = xcb_get_file_descriptor(m_connection);
        while (Clock::now() - start < kGiveUp) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    // Watched from its creation, before it can be mapped and
                    // drawn.
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    if (created->parent == m_root) {
                        const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
                        xcb_damage_create(m_connection, damage, created->window,
                                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                        damages.push_back(damage);
                        xcb_flush(m_connection);
                    }
                } else if (type == XCB_MAP_NOTIFY) {
                    windows.insert(reinterpret_cast<xcb_map_notify_event_t *>(event)->window);
                } else if (type == m_damageEvent) {
                    const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    if (windows.count(damage->drawable)) {
                        lastDrawn = Clock::now();
                        drawn = true;
                    }
                }
                free(event);
            }
            if (drawn && Clock::now() - lastDrawn >= kQuiet)
                break;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 5);
        }
        stop(program);
        for (const xcb_damage_damage_t damage : damages)
            xcb_damage_destroy(m_connection, damage);
        xcb_flush(m_connection);
        return drawn ? std::chrono::duration<double, std::milli>(lastDrawn - start).count() : -1;
    }

private:
    void drain()
    {
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

    pid_t m_server = -1;
    std::string m_name;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    bool m_ready = false;
};

// A program folder with the built program and, if given, a record file.
struct ProgramFolder
{
    explicit ProgramFolder(const QByteArray &records)
    {
        program = dir.filePath(QStringLiteral("brevlo"));
        if (!QFile::copy(QStringLiteral(BREVLO_PROGRAM), program))
            qFatal("cannot copy the program into a folder of its own");
        if (!records.isEmpty()) {
            QFile file(dir.filePath(QStringLiteral("list.dat")));
            if (!file.open(QIODevice::WriteOnly) || file.write(records) != records.size())
                qFatal("cannot write the benchmark's record file");
        }
    }

    QTemporaryDir dir;
    QString program;
};

void startup(benchmark::State &state)
{
    Display display;
    if (!display.ready()) {
        state.SkipWithError("no X display with the DAMAGE extension could be started (Xvfb)");
        return;
    }
    RecordStore full;
    Dataset::fill(full);
    const QByteArray records = full.serialize();

    std::vector<double> empty, loaded;
    for (auto _ : state) {
        for (int i = 0; i < kWarmUps + kRuns; ++i) {
            // A new folder each time: nothing left from the run before.
            const ProgramFolder withNone{QByteArray()};
            const ProgramFolder withAll(records);
            const double e = display.msToFirstPaint({withNone.program.toStdString()});
            const double f = display.msToFirstPaint({withAll.program.toStdString()});
            if (e < 0 || f < 0) {
                state.SkipWithError("the program's window was never drawn");
                return;
            }
            if (i >= kWarmUps) {
                empty.push_back(e);
                loaded.push_back(f);
            }
        }
    }
    const Figures::Value emptyStarts = Figures::spreadOf(empty), fullStarts = Figures::spreadOf(loaded);
    Figures::recordMedian("startupEmpty", emptyStarts.median);
    Figures::recordMedian("startupFull", fullStarts.median);
    Figures::record("startupFull", "min", fullStarts.min);
    Figures::record("startupFull", "max", fullStarts.max);
    state.counters["empty_ms"] = emptyStarts.median;
    state.counters["full_ms"] = fullStarts.median;
    state.counters["full_min_ms"] = fullStarts.min;
    state.counters["full_max_ms"] = fullStarts.max;
}
BENCHMARK(startup)->Iterations(1)->Unit(benchmark::kMillisecond);

// With the fastest and slowest full start over the empty starts' median.
const Figures::Registrar startupRatio({"startup_ratio", "<= 1.05",
                                       [] { return Figures::ratioOf("startupFull", "startupEmpty"); }});
}
