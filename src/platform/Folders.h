#pragma once

#include <QByteArray>
#include <QString>

namespace Folders {
// The folder that holds the running program's executable, found from the
// executable's real path, without a trailing "/" (unless it is the root).
// Empty when it cannot be found: the program then must not touch any file.
//
// A folder whose name is not valid UTF-8 cannot be named by a QString that
// turns back into the same bytes; the path given for it is then one that
// reaches the same folder through an open handle of it, so that files in it
// are read and written where they belong.
QString programFolderPath();

// The same folder for the user to read in messages: valid UTF-8 parts of
// the name as they are, others read as Latin-1, the usual other encoding
// of file names.
QString programFolderDisplayPath();

// A path in the program folder as the user should read it.
QString shownPath(const QString &path);

// The folder's real path in the file system's own bytes (links resolved).
QByteArray programFolderRealPath();

// The folder of the installation that holds the helper programs (the
// uninstaller among them): a folder below the program folder, so that a
// program folder that is moved or copied keeps working.
QString windowsFolderPath();

// What is known of the folder of an executable, given the executable's real
// path in bytes. `path` is empty when the folder cannot be used.
struct ProgramFolder
{
    QByteArray realPath;
    QString path;
    QString displayPath;
};
ProgramFolder folderOfExecutable(const QByteArray &executableRealPath);

// Tests run the program's logic against a folder of their own.
void setProgramFolderPathForTesting(const QString &path);
}
