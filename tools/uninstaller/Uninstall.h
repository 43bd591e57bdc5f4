#pragma once

// The uninstaller's work, kept apart from main() and from its window so
// that it can be tested on folders of the test's own.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace Uninstall {

// The manifest's entries: one path a line, relative to the installation
// folder, "/" between the parts. Empty lines and lines starting with "#"
// are not entries. The file is read only when it is a regular file of a
// sane size, opened without following a link and without waiting (a FIFO
// or a device is never read); otherwise problem says what it is instead.
struct Manifest
{
    std::optional<std::vector<std::string>> entries;
    std::string problem;
};
Manifest readManifest(const std::filesystem::path &file);

// The largest manifest that is read; an installation lists a handful of
// files.
inline constexpr long long MaxManifestBytes = 1024 * 1024;

// An entry that may be removed: a relative path that stays inside the
// installation folder (no "..", no "."), and is not one of the user's own
// files, "list.dat" and "QZ.ini", wherever it lies.
bool isSafeEntry(const std::string &entry);

struct Outcome
{
    std::vector<std::string> removed;   // entries removed
    std::vector<std::string> removedFolders;  // folders on their way that this left empty ("name/")
    std::vector<std::string> refused;   // entries left alone, and why
    std::vector<std::string> failures;  // entries or folders ("name/") that could not be removed, and why
    std::size_t failedFolders = 0;      // how many of the failures are folders
    std::vector<std::string> kept;      // what is left in the installation that it did not install
    std::size_t keptBeyond = 0;         // kept names not listed (a folder that holds very many)
    bool rootRemoved = false;
    std::string problem;                // set when nothing could be done at all

    // Every entry of the manifest is gone.
    bool complete() const { return problem.empty() && failures.empty() && refused.empty(); }
};

// Removes the files of the entries below root, then every folder on their
// way that this leaves empty, root included. Every step is taken relative
// to a folder opened without following links, so that nothing outside
// root is ever touched, even when a folder is swapped for a link while the
// removal runs, and a folder that still holds something is never removed.
// Then lists what is left in root (links not followed).
Outcome removeInstallation(const std::filesystem::path &root, const std::vector<std::string> &entries);

// The installation folder of an uninstaller whose executable lies in
// exeFolder, which must be the installation's helper folder (helperDir,
// relative to the installation folder).
std::optional<std::filesystem::path> installationRoot(const std::filesystem::path &exeFolder,
                                                      const std::string &helperDir);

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

// What the user is told at the end: a headline (removed, incomplete, or
// nothing removed, and why) and the details below it.
struct Report
{
    bool complete = false;
    std::string headline;
    std::string details;
    std::string text() const;  // headline, an empty line, the details
};
Report describe(const std::filesystem::path &root, const Outcome &outcome,
                const std::vector<std::filesystem::path> &menuEntries);

// The whole work of the program: with exactly the confirmation switch it
// removes the installation around exePath; with anything else it changes
// nothing and says how it is used (usage set, status 2).
struct Result
{
    int status = 0;      // 0 when everything listed was removed
    bool usage = false;  // the text says how the program is used
    std::string headline;
    std::string details;
    std::string text() const;
};
Result perform(const std::vector<std::string> &args, const std::filesystem::path &exePath);

// A result's text printed: the usage and a complete removal to out,
// anything else to err, flushed.
void print(const Result &result, std::ostream &out, std::ostream &err);

// perform(), its text printed. Returns the exit status.
int run(const std::vector<std::string> &args, const std::filesystem::path &exePath, std::ostream &out,
        std::ostream &err);

}  // namespace Uninstall
