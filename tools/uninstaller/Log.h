#pragma once

// The uninstaller's log: what went wrong that its report does not tell
// (a folder that could not be looked into, a folder left in place). Only
// warnings are on by default; QT_LOGGING_RULES="brevlo.uninstaller.debug=true"
// shows the rest.
#include <QLoggingCategory>

namespace Uninstall {
Q_DECLARE_LOGGING_CATEGORY(lcUninstall)
}
