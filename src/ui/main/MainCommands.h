#pragma once

#include "BuildConfig.h"

#include <QString>

#include <functional>

class Dialogs;
class LinePrinter;
class ProgramStarter;
class QAbstractItemModel;
class QWidget;
class Terminator;

// The maker's uninstaller in the Windows folder, and the switch without
// which it changes nothing. Both are shared with tools/uninstaller through
// the build.
inline const QString UninstallerFileName = QStringLiteral(BREVLO_UNINSTALLER_NAME);
inline const QString UninstallSwitch = QStringLiteral(BREVLO_UNINSTALL_SWITCH);

// Prints the lines of the result list: two empty lines, then each line in
// list order, letting pending events run after each line, then the end of
// the document. The line count is read once; a line that is gone by its
// turn (the list was refilled meanwhile) is not printed. An empty list and
// any printer failure are told to the user; the list is never changed.
// Once the program is ending (Exit or Uninstall chosen while the lines go
// out), the document is abandoned and nothing more is printed.
void PrintResultList(const QAbstractItemModel *list, LinePrinter &printer, Dialogs &dialogs,
                     QWidget *parent = nullptr);

// What a text's line breaks become on paper, where the printer gets one
// line: a visible mark, so that the lines are not run together.
inline const QString PrintedLineBreak = QStringLiteral(" \u00B6 ");

// A result line as it is printed: each line break in it, of whatever kind,
// made PrintedLineBreak.
QString printedLine(const QString &line);

// The confirmation question of the Uninstall command.
QString UninstallQuestion();

// Asks for confirmation; on Yes runs beforeStart (if given), starts
// "VORPX.EXE" in the given Windows folder (ending in "/") with the switch,
// without waiting and ignoring a failed start, and ends the program at once,
// so no unload handler runs. Returns true when the user confirmed.
bool UninstallProgram(const QString &windowsFolder, Dialogs &dialogs, ProgramStarter &starter,
                      Terminator &terminator, QWidget *parent = nullptr,
                      const std::function<void()> &beforeStart = {});
