/*
 * Defines the logging categories, each under the name that filter rules match.
 */
#include "platform/Logging.h"

// Without QtWarningMsg here, debug and info messages would be enabled by default.
Q_LOGGING_CATEGORY(lcStore, "brevlo.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "brevlo.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcClipboard, "brevlo.clipboard", QtWarningMsg)
Q_LOGGING_CATEGORY(lcInstance, "brevlo.instance", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrinting, "brevlo.printing", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUninstaller, "brevlo.uninstaller", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDesktop, "brevlo.desktop", QtWarningMsg)
