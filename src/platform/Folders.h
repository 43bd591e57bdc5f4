#pragma once

#include <QString>

namespace Folders {
// The folder that holds the running program's executable, as the system
// reports it, without a trailing "/" (unless it is the root).
QString programFolderPath();

// The folder of the installation that holds the helper programs (the
// uninstaller among them): a folder below the program folder, so that a
// program folder that is moved or copied keeps working.
QString windowsFolderPath();

// Tests run the program's logic against a folder of their own.
void setProgramFolderPathForTesting(const QString &path);
}
