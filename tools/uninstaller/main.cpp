// VORPX.EXE: removes the Brevlo installation that it belongs to, then says
// in a window (or, with no display, on its output) what it removed, what it
// kept and what it could not remove.
#include "ReportWindow.h"
#include "Uninstall.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {
// Platforms on which a window is seen by nobody.
bool unseen(const QString &platform)
{
    return platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal"));
}

// A display to show the window on: Qt's platform as set, a Wayland
// session, or an X display that answers.
bool haveDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return !unseen(platform);
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}
}

int main(int argc, char *argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Its own location names the installation, wherever that was moved.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "cannot find where this program lies: " << ec.message() << "\n";
        return 1;
    }
    const Uninstall::Report report = Uninstall::perform(args, exe);
    Uninstall::print(report, std::cout, std::cerr);
    if (report.usage || !haveDisplay())
        return report.status;

    QApplication app(argc, argv);
    ReportWindow window(QString::fromStdString(report.headline), QString::fromStdString(report.details),
                        report.complete());
    window.show();
    window.raise();
    window.activateWindow();
    app.exec();
    return report.status;
}
