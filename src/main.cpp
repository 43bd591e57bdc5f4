#include "app/AppGlobals.h"
#include "app/ProgramIcon.h"
#include "app/SingleInstance.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Fonts.h"
#include "platform/Services.h"
#include "platform/WindowGeometry.h"
#include "store/RecordStore.h"
#include "ui/edit/EditForm.h"
#include "ui/main/MainForm.h"

#include <QApplication>
#include <QPointer>

namespace {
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
    // The windows are placed where they were designed or saved, which a
    // Wayland compositor does not allow; XWayland does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevlo"));
    // One icon for every window of the program, message boxes included.
    QApplication::setWindowIcon(ProgramIcon());
    Fonts::useDesignedFonts();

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
    QObject::connect(&instance, &SingleInstance::activationRequested, [&mainWindow] { bringForward(mainWindow); });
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
    RecordStore store;
    MainForm *form = new MainForm(store);
    mainWindow = form;
    form->show();
    const int rc = QApplication::exec();
    // However the program ended, the text it copied stays pasteable.
    Clipboard::keepTextAfterEnd();
    delete form;
    return rc;
}
