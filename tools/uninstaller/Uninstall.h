#pragma once

// The uninstaller's work, kept apart from main() and from its window so
// that it can be tested on folders of the test's own. Its parts, each in a
// file of its own: the manifest (Manifest.h), the removal (Removal.h), the
// menu entries (MenuEntries.h) and what the user is told (Report.h).

#include "Manifest.h"
#include "MenuEntries.h"
#include "Removal.h"
#include "Report.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Uninstall {

// The whole work of the program: with exactly the confirmation switch it
// removes the installation around exePath; with anything else it changes
// nothing and says how it is used (usage set, status 2).
Report perform(const std::vector<std::string> &args, const std::filesystem::path &exePath);

// perform(), its text printed. Returns the exit status.
int run(const std::vector<std::string> &args, const std::filesystem::path &exePath, std::ostream &out,
        std::ostream &err);

}  // namespace Uninstall
