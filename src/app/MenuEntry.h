#pragma once

#include <QByteArray>
#include <QString>

// The entry in the user's desktop menu that starts one installation of
// Brevlo. Every program folder has its own, named after the application ID
// and a short hash of the folder's path, so that two installations side by
// side have two entries and installing again replaces the one there is.
// The entry names the folder it belongs to (X-Brevlo-Installation), so that
// only that installation's own entry is ever replaced or removed.
namespace MenuEntry {
inline constexpr char InstallationKey[] = "X-Brevlo-Installation";

// The user's applications folder: $XDG_DATA_HOME/applications, or
// ~/.local/share/applications when XDG_DATA_HOME is unset or not absolute.
// Empty when neither it nor the home folder is known.
QString applicationsFolder();

// "net.brevlo.Brevlo-" and the first 8 hex digits of the SHA-256 of the
// folder's absolute path (no trailing "/"), then ".desktop".
QString fileName(const QString &programFolder);

// A value as a desktop entry stores a string: "\" "\n" "\t" "\r" and a
// leading blank escaped.
QString escapeString(const QString &value);
// The reverse of escapeString.
QString unescapeString(const QString &value);
// A path as one argument of an Exec line: in double quotes, with the
// characters that stay special inside them escaped and "%" doubled
// (before the value's own string escapes).
QString execArgument(const QString &path);

// Why a folder cannot be named in a menu entry (not an absolute path, not
// valid UTF-8, a control character in it), or empty when it can.
QString unusableFolderReason(const QByteArray &programFolder);

// The entry for the installation in `programFolder`, made from the template
// `templateText` (a valid entry that starts "brevlo" from the PATH): Exec,
// TryExec and Icon name the installation's program and icon by their
// absolute paths, and the installation key is added.
QByteArray entryText(const QString &programFolder, const QByteArray &templateText);

// The template that is built into the program.
QByteArray builtInTemplate();

// The value of the installation key in an entry's text, or an empty string
// when it has none.
QString installationOf(const QByteArray &entryText);

// What adding or removing did, for the user.
struct Outcome
{
    bool ok = false;
    QString message;  // one or two lines, no line break at the end
};

// Writes (or replaces) the entry of the installation in `programFolder`
// into `applications`, creating that folder when it is missing. A file of
// the entry's name that belongs to another installation is left alone.
Outcome add(const QByteArray &programFolder, const QString &applications);

// Removes that entry: only a regular file of the entry's name that names
// this installation as its own.
Outcome remove(const QByteArray &programFolder, const QString &applications);
}
