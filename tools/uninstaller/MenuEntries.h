#pragma once

// Menu entries: the desktop entries in the user's applications folder that
// start the installation.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Uninstall {

// The program that a desktop entry's Exec value starts: its first
// argument, with the value's escapes and the quoting undone. Empty when
// there is none.
std::string desktopExecProgram(const std::string &execValue);

// The desktop entries (".desktop" files) in the applications folder and
// the folders below it whose Exec starts the given program, which may
// already be gone: the same file, or the same path.
std::vector<std::filesystem::path> desktopEntriesStarting(const std::filesystem::path &program,
                                                          const std::filesystem::path &applications);

// The key by which an installation's own menu entry names the
// installation folder it belongs to, and how that entry's file name begins
// (the application ID, a short hash of the folder, then ".desktop").
inline constexpr char InstallationKey[] = "X-Brevlo-Installation";
inline constexpr char OwnEntryPrefix[] = "net.brevlo.Brevlo-";

// The installation folder that a desktop entry's text names as its own,
// the value's escapes undone; none when it names none.
std::optional<std::filesystem::path> installationOfEntry(const std::string &text);

// Removes the installation's own menu entry: a regular file directly in
// the applications folder, named "net.brevlo.Brevlo-*.desktop", that names
// this installation folder (as given, or with its links resolved) as its
// own. Nothing else is touched: an entry of another installation, a link
// named like the entry, an entry of another program.
struct MenuRemoval
{
    std::vector<std::filesystem::path> own;  // the installation's entries found
    std::vector<std::filesystem::path> removed;  // of those, the ones removed
    std::vector<std::string> failures;  // the ones that could not be, and why
};
MenuRemoval removeOwnMenuEntries(const std::filesystem::path &installation,
                                 const std::filesystem::path &applications);

// The user's applications folder: $XDG_DATA_HOME/applications, or
// ~/.local/share/applications.
std::optional<std::filesystem::path> userApplicationsFolder();

}  // namespace Uninstall
