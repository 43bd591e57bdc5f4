#include "platform/Clipboard.h"

#include "BuildConfig.h"

#include "platform/Folders.h"
#include "platform/Logging.h"
#include "platform/Yield.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
// The longest the end of the program waits for the keeper. It normally
// takes the clipboard within a few milliseconds; the windows are already
// gone by then, so the user does not wait.
constexpr int kHandOverMs = 3000;

bool clipboardManagerRuns(xcb_connection_t *c)
{
    const char name[] = "CLIPBOARD_MANAGER";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t manager = atom->atom;
    std::free(atom);
    if (manager == XCB_NONE)
        return false;  // never named on this display, so never owned
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr);
    const bool runs = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return runs;
}

// Starts the keeper in a session of its own, its standard input the
// reading end of a pipe, and writes the text into the pipe. The child's
// id, or -1 when it could not be started or given the text (the reason is
// logged: the user is not told, as the program is ending).
pid_t startKeeper(const QByteArray &program, const QByteArray &text, const QDeadlineTimer &deadline)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        qCWarning(lcClipboard) << "No pipe for the clipboard keeper:" << std::strerror(errno);
        return -1;
    }

    // Each step of the set-up is checked: a keeper started without its
    // pipe on standard input, or with the program's files open, would
    // serve nothing or hold what is not its own.
    int failed = 0;
    const char *failedStep = nullptr;
    const auto step = [&](int result, const char *what) {
        if (result != 0 && !failed) {
            failed = result;
            failedStep = what;
        }
        return result == 0;
    };
    posix_spawn_file_actions_t actions;
    const bool haveActions = step(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    if (haveActions) {
        step(posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO),
             "posix_spawn_file_actions_adddup2");
        step(posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
             "posix_spawn_file_actions_addopen");
        step(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1),
             "posix_spawn_file_actions_addclosefrom_np");
    }
    posix_spawnattr_t attr;
    const bool haveAttr = !failed && step(posix_spawnattr_init(&attr), "posix_spawnattr_init");
    if (haveAttr) {
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        step(posix_spawnattr_setsigmask(&attr, &none), "posix_spawnattr_setsigmask");
        step(posix_spawnattr_setsigdefault(&attr, &all), "posix_spawnattr_setsigdefault");
        step(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
             "posix_spawnattr_setflags");
    }

    pid_t pid = -1;
    if (!failed) {
        char *argv[] = {const_cast<char *>(program.constData()), nullptr};
        step(posix_spawn(&pid, program.constData(), &actions, &attr, argv, environ), "posix_spawn");
    }
    if (haveActions)
        posix_spawn_file_actions_destroy(&actions);
    if (haveAttr)
        posix_spawnattr_destroy(&attr);
    close(pipeFds[0]);
    if (failed) {
        qCWarning(lcClipboard).nospace() << "The clipboard keeper " << program << " did not start (" << failedStep
                                         << "): " << std::strerror(failed);
        close(pipeFds[1]);
        return -1;
    }

    // A keeper that ended early must not end this program with SIGPIPE,
    // and one that does not read must not hold it up.
    std::signal(SIGPIPE, SIG_IGN);
    fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    qsizetype done = 0;
    int error = 0;
    while (!error && done < text.size()) {
        const ssize_t n = ::write(pipeFds[1], text.constData() + done, size_t(text.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            if (deadline.hasExpired()) {
                error = ETIMEDOUT;
                break;
            }
            pollfd p{pipeFds[1], POLLOUT, 0};
            // A signal that arrives meanwhile only interrupts the wait.
            if (poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 100))) < 0 && errno != EINTR)
                error = errno;
        } else if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n == 0) {
            error = EIO;
        }
    }
    close(pipeFds[1]);
    if (error) {
        qCWarning(lcClipboard).nospace()
            << "The clipboard keeper " << program << " was not given the text: " << std::strerror(error);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}
}

namespace Clipboard {
void clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void keepTextAfterEnd()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !clipboard->ownsClipboard())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // A clipboard manager is handed the text by Qt as the program ends.
    if (clipboardManagerRuns(x11->connection()))
        return;

    QString folder = Folders::windowsFolderPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QByteArray program = QFile::encodeName(folder + QStringLiteral(BREVLO_CLIPHOLDER_NAME));
    const QDeadlineTimer deadline(kHandOverMs);
    const pid_t keeper = startKeeper(program, clipboard->text(QClipboard::Clipboard).toUtf8(), deadline);
    if (keeper < 0)
        return;

    // This program serves the text until the keeper has taken the
    // clipboard, so that a paste in between does not find it empty.
    int status = 0;
    bool ended = false;
    while (clipboard->ownsClipboard() && !deadline.hasExpired()
           && !(ended = waitpid(keeper, &status, WNOHANG) == keeper)) {
        // The keeper's taking the clipboard over is an event of the window
        // system, but no click or key runs another command meanwhile.
        YieldGuard().yield(QEventLoop::ExcludeUserInputEvents, 5);
        usleep(2000);
    }
    if (ended && WIFEXITED(status))
        qCWarning(lcClipboard) << "The clipboard keeper ended with status" << WEXITSTATUS(status)
                               << "before it took the clipboard";
    else if (ended)
        qCWarning(lcClipboard) << "The clipboard keeper ended before it took the clipboard:"
                               << strsignal(WTERMSIG(status));
    else if (clipboard->ownsClipboard())
        qCWarning(lcClipboard) << "The clipboard keeper did not take the clipboard within" << kHandOverMs << "ms";
    else
        qCDebug(lcClipboard) << "The clipboard keeper took the clipboard over";
}
}
