#include "app/ProgramIcon.h"
#include "platform/Clipboard.h"
#include "platform/Fonts.h"
#include "store/RecordStore.h"
#include "ui/main/MainForm.h"

#include <QApplication>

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

    // The one record store of the program, alive until the end of the run.
    RecordStore store;
    MainForm *form = new MainForm(store);
    form->show();
    const int rc = QApplication::exec();
    // However the program ended, the text it copied stays pasteable.
    Clipboard::keepTextAfterEnd();
    delete form;
    return rc;
}
