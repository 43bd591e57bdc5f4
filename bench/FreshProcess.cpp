/*
 * Times one step in a new process of this same program and brings the result back through a pipe.
 * ms starts the program with a marker, a step and a folder as arguments; in the child, runIfAsked
 * recognises them, runs loadMs or readMs and prints the milliseconds. The parent reads that output
 * to its end, collects the exit status and parses the number. A failure on either side comes out
 * as NaN.
 */
#include "FreshProcess.h"

#include "platform/Folders.h"
#include "store/RecordStore.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
constexpr char kAsk[] = "--fresh-process-step";

double loadMs(const QString &folder)
{
    Folders::setProgramFolderPathForTesting(folder);
    RecordStore store;
    const auto start = std::chrono::steady_clock::now();
    // The store is constructed before the clock starts, so only the loading is timed. A damaged or
    // empty result gives NaN, as its time would not stand for a full load.
    const RecordStore::LoadResult result = store.LoadRecords();
    const auto end = std::chrono::steady_clock::now();
    if (result.damaged || store.RecordCount() == 0)
        return std::nan("");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double readMs(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/list.dat"));
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nan("");
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Left uninitialized so that the time holds no needless filling of the buffer.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        // pread may return less than asked for, so reading goes on from got. An early end or an
        // error leaves got short, which gives NaN below.
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), got);
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    const auto end = std::chrono::steady_clock::now();
    if (got != bytes.size())
        return std::nan("");
    return std::chrono::duration<double, std::milli>(end - start).count();
}
}

namespace FreshProcess {
bool runIfAsked(int argc, char **argv, int *code)
{
    // Four arguments: the program, the marker, the step and the folder. Anything else is an
    // ordinary run.
    if (argc != 4 || std::strcmp(argv[1], kAsk) != 0)
        return false;
    const QString folder = QFile::decodeName(argv[3]);
    const double ms = std::strcmp(argv[2], "load") == 0 ? loadMs(folder) : readMs(folder);
    std::printf("%.6f\n", ms);
    *code = std::isnan(ms) ? 1 : 0;
    return true;
}

double ms(Step step, const QString &folder)
{
    int out[2];
    // Both ends close on exec. The copy that adddup2 makes on standard output does not carry the
    // flag, so it is the only end the child keeps.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nan("");
    const std::string self = "/proc/self/exe";
    const std::string folderArg = QFile::encodeName(folder).toStdString();
    const char *args[] = {self.c_str(), kAsk, step == Step::Load ? "load" : "read", folderArg.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, self.c_str(), &actions, nullptr, const_cast<char **>(args), environ);
    // The parent's write end has to be closed before reading starts, or read would wait forever
    // for the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (started == 0) {
        char buffer[128];
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
        }
    }
    ::close(out[0]);
    int status = 0;
    // Waiting comes after the pipe is read out, so the child cannot block on a full pipe while the
    // parent waits for it. If the start failed there is no child, and waitpid is skipped.
    if (started != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nan("");
    return std::strtod(text.c_str(), nullptr);
}
}
