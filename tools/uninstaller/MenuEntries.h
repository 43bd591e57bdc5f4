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

// The user's applications folder: $XDG_DATA_HOME/applications, or
// ~/.local/share/applications.
std::optional<std::filesystem::path> userApplicationsFolder();

}  // namespace Uninstall
