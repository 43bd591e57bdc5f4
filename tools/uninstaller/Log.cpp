/*
 * Gives the category declared in the header its name and threshold.
 */
#include "Log.h"

namespace Uninstall {
Q_LOGGING_CATEGORY(lcUninstall, "brevlo.uninstaller", QtWarningMsg)
}
