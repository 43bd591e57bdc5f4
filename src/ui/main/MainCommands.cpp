#include "ui/main/MainCommands.h"

#include "app/AppGlobals.h"
#include "platform/Dialogs.h"
#include "platform/LinePrinter.h"
#include "platform/ProgramStarter.h"
#include "platform/Services.h"
#include "platform/Terminator.h"
#include "platform/Yield.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

namespace {
void showPrintFailure(const LinePrinter &printer, Dialogs &dialogs, QWidget *parent)
{
    dialogs.message(parent,
                    printer.failure()
                        + QStringLiteral(" error occured while trying to print list. Fix this and try again."),
                    QStringLiteral("Printing Error"), Dialogs::Icon::Exclamation, Dialogs::Buttons::Ok);
}
}

void PrintResultList(const QAbstractItemModel *list, LinePrinter &printer, Dialogs &dialogs, QWidget *parent)
{
    // The list may be refilled, or even replaced, while pending events run
    // between the lines; a model that is gone holds no more lines.
    const QPointer<const QAbstractItemModel> model(list);
    const YieldGuard guard;

    if (!model || model->rowCount() == 0) {
        dialogs.message(parent, QStringLiteral("There is no data in the list to print."),
                        QStringLiteral("Sorry!"), Dialogs::Icon::None, Dialogs::Buttons::Ok);
        return;
    }

    if (!printer.beginDocument() || !printer.printLine(QString()) || !printer.printLine(QString())) {
        showPrintFailure(printer, dialogs, parent);
        return;
    }

    const int count = model->rowCount();
    for (int i = 0; i < count; ++i) {
        if (!model || i >= model->rowCount())
            continue;  // this line is no longer in the list
        const QString line = model->index(i, 0).data(Qt::DisplayRole).toString();
        if (!printer.printLine(printedLine(line))) {
            showPrintFailure(printer, dialogs, parent);
            return;
        }
        guard.yield();
        // Exit or Uninstall chosen meanwhile: nothing more goes out, and the
        // lines printed so far are not handed to the printer.
        if (guard.programEnding()) {
            printer.abandonDocument();
            return;
        }
    }

    if (!printer.endDocument()) {
        showPrintFailure(printer, dialogs, parent);
        return;
    }
    guard.yield();
}

QString printedLine(const QString &line)
{
    // A line end of any kind (CR LF, LF, CR, or the Unicode line and
    // paragraph separators) counts once.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}]"));
    QString printed = line;
    printed.replace(lineBreak, PrintedLineBreak);
    return printed;
}

QString UninstallQuestion()
{
    return QStringLiteral("This option completely removes ") + ProgramTitle
        + QStringLiteral(" from your system. Are you sure you want to do this?");
}

bool UninstallProgram(const QString &windowsFolder, Dialogs &dialogs, ProgramStarter &starter,
                      Terminator &terminator, QWidget *parent, const std::function<void()> &beforeStart)
{
    const Dialogs::Answer answer = dialogs.message(parent, UninstallQuestion(), QStringLiteral("ATTENTION!"),
                                                   Dialogs::Icon::Stop, Dialogs::Buttons::YesNo);
    if (answer != Dialogs::Answer::Yes)
        return false;

    if (beforeStart)
        beforeStart();
    // Whether the uninstaller could be started or not, the program ends.
    starter.startDetached(windowsFolder + UninstallerFileName, {UninstallSwitch});
    terminator.endProgramAtOnce();
    return true;
}
