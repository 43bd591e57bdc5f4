#pragma once

// The uninstaller's work, kept apart from main() so that it can be tested
// on folders of the test's own.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace Uninstall {

// The manifest's entries: one path a line, relative to the installation
// folder, "/" between the parts. Empty lines and lines starting with "#"
// are not entries. Nothing when the file cannot be read.
std::optional<std::vector<std::string>> readManifest(const std::filesystem::path &file);

// An entry that may be removed: a relative path that stays inside the
// installation folder (no "..", no "."), and is not one of the user's own
// files, "list.dat" and "QZ.ini", wherever it lies.
bool isSafeEntry(const std::string &entry);

struct Outcome
{
    std::vector<std::string> removed;   // entries removed
    std::vector<std::string> refused;   // entries left alone, and why
    std::vector<std::string> failures;  // entries or folders that could not be removed
    bool rootRemoved = false;
};

// Removes the files of the entries below root, then every folder on their
// way that this leaves empty, root included. Never touches anything that
// does not lie inside root, even through a link on the way, and never a
// folder that still holds something.
Outcome removeInstallation(const std::filesystem::path &root, const std::vector<std::string> &entries);

// The installation folder of an uninstaller whose executable lies in
// exeFolder, which must be the installation's helper folder (helperDir,
// relative to the installation folder).
std::optional<std::filesystem::path> installationRoot(const std::filesystem::path &exeFolder,
                                                      const std::string &helperDir);

// The whole program: with exactly the confirmation switch it removes the
// installation around exePath; with anything else it changes nothing and
// says how it is used. Returns the exit status.
int run(const std::vector<std::string> &args, const std::filesystem::path &exePath, std::ostream &out,
        std::ostream &err);

}  // namespace Uninstall
