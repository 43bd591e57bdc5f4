#include "app/AppGlobals.h"

#include "BuildConfig.h"
#include "platform/Folders.h"

QString AppFolder;
QString WindowsFolder;
QString VersionText;

void InitApplication()
{
    // The folder's own "/" is kept when it is the root: "//list.dat" still
    // names the right file.
    AppFolder = Folders::programFolderPath() + u'/';
    FindWindowsFolder();
}

void FindWindowsFolder()
{
    WindowsFolder = Folders::windowsFolderPath() + u'/';
}

QString BuildVersionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(BREVLO_VERSION_MAJOR)
        .arg(BREVLO_VERSION_MINOR)
        .arg(BREVLO_VERSION_PATCH);
}
