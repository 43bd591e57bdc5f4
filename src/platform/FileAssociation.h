#pragma once

#include <QString>

// The program that the desktop associates with a file, the way file
// managers find it (the freedesktop MIME associations).
class FileAssociation
{
public:
    virtual ~FileAssociation() = default;

    // Looks up the program that opens `file` (a relative path is taken
    // from `directory`) and writes its full path into `buffer` as the
    // system call it stands in for does: the path, one NUL, and the rest
    // of the buffer left as it was. Nothing is written when no program is
    // found or the path does not fit. Returns a result code above 32 on
    // success, as that call does.
    virtual int findExecutable(const QString &file, const QString &directory, QString &buffer) = 0;

    // The same for the program that opens addresses of `scheme` ("http"):
    // the handler the user has chosen for such links, written into
    // `buffer` in the same way. Desktops often give HTML files to an editor
    // and only links to the web browser.
    virtual int findSchemeHandler(const QString &scheme, QString &buffer) = 0;
};

// GIO: the default application for the file's content type, or for the
// URI scheme, its executable resolved to a full path through PATH. An
// application that must run in a terminal counts as none.
class GioFileAssociation : public FileAssociation
{
public:
    int findExecutable(const QString &file, const QString &directory, QString &buffer) override;
    int findSchemeHandler(const QString &scheme, QString &buffer) override;
};

// The program that an application's command line (a desktop entry's Exec
// line) starts, as it is to be started with one address: the first word,
// unquoted the way the desktop splits the line, or behind "env" and its
// settings the program that env runs. Empty when the line starts the
// browser only through a launcher that needs its own arguments (flatpak,
// snap, a shell), since the address alone would not reach the browser.
QString programOfCommandLine(const QString &commandLine);

// Result codes of findExecutable.
namespace FindExecutableResult {
inline constexpr int FileNotFound = 2;
inline constexpr int NoAssociation = 31;
inline constexpr int Found = 42;
}
