#pragma once

// The removal of an installation's files, and the folder it lies in.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Uninstall {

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

}  // namespace Uninstall
