#pragma once

// One logging category for each seam to the system. Failures that the user
// is not shown (a helper that does not start, a folder that cannot be
// synced) are logged as warnings, which are on by default; everything
// else is debug output, off until QT_LOGGING_RULES turns it on, e.g.
//   QT_LOGGING_RULES="brevlo.*.debug=true" brevlo
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStore)  // brevlo.store: the record store
Q_DECLARE_LOGGING_CATEGORY(lcFiles)  // brevlo.files: reading and writing files
Q_DECLARE_LOGGING_CATEGORY(lcClipboard)  // brevlo.clipboard: the clipboard and its keeper
Q_DECLARE_LOGGING_CATEGORY(lcInstance)  // brevlo.instance: one program per folder
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)  // brevlo.printing: the printer
Q_DECLARE_LOGGING_CATEGORY(lcUninstaller)  // brevlo.uninstaller: starting the uninstaller
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)  // brevlo.desktop: the session bus
