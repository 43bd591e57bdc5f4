#include "app/AfterFirstPaint.h"
#include "app/AppGlobals.h"
#include "app/CommandLine.h"
#include "app/MenuEntry.h"
#include "app/ProgramIcon.h"
#include "app/SingleInstance.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/DisplayServer.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/Services.h"
#include "platform/SessionBus.h"
#include "platform/WindowGeometry.h"
#include "store/RecordStore.h"
#include "ui/edit/EditForm.h"
#include "ui/main/MainForm.h"

#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <optional>

namespace {
void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Answers the command line before anything else happens: no display, lock
// or second start is needed to print the usage or the version, or to add or
// remove the menu entry. Returns the exit status when the program ends here;
// nothing when it goes on to open its window.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.action()) {
    case CommandLine::Action::Help:
        print(stdout, CommandLine::usage());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, CommandLine::versionLine() + u'\n');
        return 0;
    case CommandLine::Action::Error:
        print(stderr, QStringLiteral("brevlo: %1\n\n").arg(commandLine.problem()) + CommandLine::usage());
        return 2;
    case CommandLine::Action::AddToMenu:
    case CommandLine::Action::RemoveFromMenu: {
        const QByteArray folder = Folders::programFolderRealPath();
        const MenuEntry::Outcome outcome = commandLine.action() == CommandLine::Action::AddToMenu
            ? MenuEntry::add(folder, MenuEntry::applicationsFolder())
            : MenuEntry::remove(folder, MenuEntry::applicationsFolder());
        print(outcome.ok ? stdout : stderr, outcome.message + u'\n');
        return outcome.ok ? 0 : 1;
    }
    case CommandLine::Action::Start:
        break;
    }
    // Qt's window-system plugins abort, with advice to reinstall, when no
    // display answers; say plainly what is missing instead.
    if (!DisplayServer::reachable()) {
        print(stderr, QStringLiteral("Brevlo needs a graphical desktop: no X11 or Wayland display was found\n"));
        return 1;
    }
    return std::nullopt;
}

// Brings forward the window the user works in: a message that waits for an
// answer, the edit window while it is open, or else the main window.
void bringForward(QWidget *mainWindow)
{
    QWidget *window = QApplication::activeModalWidget();
    if (!window && mainWindow) {
        window = mainWindow;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<EditForm *>(top) && top->isVisible())
                window = top;
        }
    }
    if (window)
        WindowGeometry::bringBack(window);
}
}

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;

    // The windows are placed where they were designed or saved, which a
    // Wayland compositor does not allow; XWayland does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt waits for the session bus without a bound as it makes the first
    // window; one that does not answer at once is done without.
    SessionBus::goWithoutSilentBus();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevlo"));
    // Wayland compositors find the window's menu entry (and its icon) by
    // this name; X11 desktops by the window class, "Brevlo".
    QApplication::setDesktopFileName(
        MenuEntry::fileName(QString::fromUtf8(Folders::programFolderRealPath())).chopped(8));
    // One icon for every window of the program, message boxes included.
    QApplication::setWindowIcon(ProgramIcon());
    Fonts::useDesignedFonts();
    // Every window keeps its design when the desktop's scale changes.
    WindowGeometry::followDensity();

    // The program's files live in its own folder and nowhere else; without
    // that folder it touches no file at all.
    if (Folders::programFolderPath().isEmpty()) {
        Services::dialogs().message(nullptr,
                                    QStringLiteral("Brevlo cannot find the folder that holds it, so it "
                                                   "does not start: it keeps its records only there."),
                                    ProgramTitle, Dialogs::Icon::Exclamation);
        return 1;
    }

    // One program per folder. A second start brings the first one forward
    // and ends before it reads or writes any file of the folder.
    SingleInstance instance(Folders::programFolderPath(), Folders::programFolderRealPath());
    QPointer<MainForm> mainWindow;
    QObject::connect(&instance, &SingleInstance::activationRequested,
                     [&mainWindow] { bringForward(mainWindow); });
    switch (instance.claim()) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::Forwarded:
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        Services::dialogs().message(
            nullptr,
            QStringLiteral("Brevlo is already running in the folder %1, but it does not answer. "
                           "This start ends, so that the two do not write over each other's records.")
                    .arg(Folders::programFolderDisplayPath())
                + (instance.problem().isEmpty() ? QString() : QStringLiteral("\n\n") + instance.problem()),
            ProgramTitle, Dialogs::Icon::Exclamation);
        return 1;
    }

    // The one record store of the program, alive until the end of the run.
    // Its file is read on a thread of its own while the main window is
    // made, which takes longer than the read; the window's load takes what
    // was read at the step where it would read the file itself, so every
    // message comes where it came. The read begins only now that the folder
    // is this program's, and after the platform and fonts are loaded: run
    // beside that loading, its fresh pages and the loading's mappings kept
    // waiting for each other on the process's memory map.
    RecordStore store;
    store.startLoading();
    MainForm *form = new MainForm(store);
    mainWindow = form;
    // The search columns are folded once the window is on the screen: the
    // first key waits for them, the first drawing does not.
    AfterFirstPaint::run(form, [&store] { store.startBuildingColumns(); });
    form->show();
    const int rc = QApplication::exec();
    // However the program ended, the text it copied stays pasteable.
    Clipboard::keepTextAfterEnd();
    delete form;
    return rc;
}
