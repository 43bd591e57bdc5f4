#pragma once

// What the user is told at the end, in the window and on the output alike.

#include "Removal.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Uninstall {

// A headline (removed, incomplete, nothing removed and why, or how the
// program is used) and the details below it, with the exit status that
// goes with them.
struct Report
{
    int status = 0;  // 0 when everything listed was removed, 1 when not, 2 for the usage
    bool usage = false;  // the text says how the program is used
    std::string headline;
    std::string details;

    bool complete() const { return status == 0; }
    std::string text() const;  // the headline, then an empty line and the details if there are any
};

// The report of a removal from root; menuEntries are the user's entries
// that start the installation.
Report describe(const std::filesystem::path &root, const Outcome &outcome,
                const std::vector<std::filesystem::path> &menuEntries);

// How the program is used: the report of any command line but the switch.
Report usageReport();

// A report's text printed: the usage and a complete removal to out,
// anything else to err, flushed.
void print(const Report &report, std::ostream &out, std::ostream &err);

}  // namespace Uninstall
