/*
 * Turns the outcome of a removal into the text the user reads. The describe function picks the
 * exit status and headline first, then builds the details section by section, each closed by an
 * empty line; the surplus newlines are trimmed once at the end. The usage text takes the same
 * Report shape, so that print can treat both alike and choose the stream from the usage flag and
 * the status alone.
 */
#include "Report.h"

#include "BuildConfig.h"

#include <ostream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace Uninstall {

namespace {

const std::string kSwitch = BREVLO_UNINSTALL_SWITCH;
const std::string kName = BREVLO_UNINSTALLER_NAME;

void usage(std::ostream &out)
{
    out << "Usage: " << kName << ' ' << kSwitch << "\n"
        << "Removes Brevlo: every file that its installation put into the folder above this one,\n"
        << "then the folders that this leaves empty. Your records (list.dat), the window settings\n"
        << "(QZ.ini) and any file that the installation did not put there are kept.\n"
        << "Without " << kSwitch << " nothing is changed.\n";
}

std::string plural(std::size_t n, const char *one, const char *many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

// Ends in exactly one newline without details, because the headline carries none of its own;
// details bring their own final newline.
std::string Report::text() const
{
    return details.empty() ? headline + "\n" : headline + "\n\n" + details;
}

// Works only from the outcome's lists and counts and never looks at the disk, so the outcome must
// be final, menu entries included, before this is called.
Report describe(const fs::path &root, const Outcome &outcome, const std::vector<fs::path> &menuEntries)
{
    Report report;
    const bool complete = outcome.complete();
    report.status = complete ? 0 : 1;
    std::ostringstream d;
    if (!outcome.problem.empty()) {
        report.headline = "Nothing was removed: " + outcome.problem + ".";
    } else if (complete) {
        report.headline = "Brevlo has been removed from " + root.string() + ".";
    } else {
        // The failures share one list, so files are what remains after the two counts are taken
        // off. Both counts must match entries really in that list: the type is unsigned, and a
        // count too high would wrap to a huge number.
        const std::size_t files = outcome.failures.size() - outcome.failedFolders - outcome.failedMenuEntries;
        std::vector<std::string> kinds;
        if (files)
            kinds.push_back(plural(files, "file", "files"));
        if (outcome.failedFolders)
            kinds.push_back(plural(outcome.failedFolders, "folder", "folders"));
        if (outcome.failedMenuEntries)
            kinds.push_back(plural(outcome.failedMenuEntries, "menu entry", "menu entries"));
        std::string why;
        // Commas between the kinds, "and" before the last: 2 files, 1 folder and 1 menu entry give
        // "2 files, 1 folder and 1 menu entry". With two kinds only the "and" appears.
        for (std::size_t i = 0; i < kinds.size(); ++i)
            why += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
        if (!why.empty())
            why += " could not be removed";
        // Refusals can stand alone or follow the failures: "1 file could not be removed, and 2
        // entries of the list of installed files were left alone".
        if (!outcome.refused.empty())
            why += (why.empty() ? "" : ", and ") + plural(outcome.refused.size(), "entry", "entries")
                + " of the list of installed files " + (outcome.refused.size() == 1 ? "was" : "were")
                + " left alone";
        report.headline = "The removal of Brevlo from " + root.string() + " is incomplete: " + why + ".";
    }

    if (!outcome.failures.empty()) {
        d << "Could not remove:\n";
        for (const std::string &f : outcome.failures)
            d << "  " << f << "\n";
        d << "\n";
    }
    if (!outcome.refused.empty()) {
        d << "Left alone:\n";
        for (const std::string &r : outcome.refused)
            d << "  " << r << "\n";
        d << "\n";
    }
    // Skipped when a problem stopped everything, since the headline has already said that nothing
    // was removed.
    if (outcome.problem.empty()) {
        d << "Removed:\n";
        if (outcome.removed.empty() && outcome.removedFolders.empty() && !outcome.rootRemoved
            && outcome.removedMenuEntries.empty())
            d << "  nothing\n";
        for (const std::string &r : outcome.removed)
            d << "  " << r << "\n";
        // A folder removed with the one that held it is told by that one.
        const std::set<std::string> folders(outcome.removedFolders.begin(), outcome.removedFolders.end());
        for (const std::string &r : outcome.removedFolders) {
            // Folder names end in "/", so the search starts before that last slash. For "a/b/" it
            // finds the slash at 1 and looks up "a/"; when that was removed too, only "a/" is
            // told. For "a/" it finds none, and the folder is listed.
            const std::size_t cut = r.rfind('/', r.size() - 2);
            if (cut == std::string::npos || !folders.count(r.substr(0, cut + 1)))
                d << "  " << r << " (the folder, which was left empty)\n";
        }
        if (outcome.rootRemoved)
            d << "  the folder " << root.string() << " itself, which was left empty\n";
        for (const std::string &m : outcome.removedMenuEntries)
            d << "  the menu entry " << m << "\n";
        d << "\n";
    }
    if (!outcome.kept.empty()) {
        d << "Kept in " << root.string() << ":\n";
        for (const std::string &k : outcome.kept) {
            // The user's files are named as such where the program keeps
            // them, beside itself; elsewhere such a name is just kept.
            const UsersFile kind = k.find('/') == std::string::npos ? usersFile(k) : UsersFile::None;
            d << "  " << k << " (" << describeUsersFile(kind) << ")\n";
        }
        // Nested here without loss: names are counted as beyond only once the kept list is full.
        if (outcome.keptBeyond)
            d << "  and " << plural(outcome.keptBeyond, "more name", "more names") << "\n";
        d << "\n";
    }
    if (!menuEntries.empty()) {
        d << (menuEntries.size() == 1
                  ? "This menu entry, which you added, starts this installation and no longer works; "
                    "you can remove it:\n"
                  : "These menu entries, which you added, start this installation and no longer work; "
                    "you can remove them:\n");
        for (const fs::path &m : menuEntries)
            d << "  " << m.string() << "\n";
        d << "\n";
    }
    report.details = d.str();
    // Whichever section came last left an empty line behind. Details that were empty stay empty,
    // which text() relies on to print the headline alone.
    while (!report.details.empty() && report.details.back() == '\n')
        report.details.pop_back();
    if (!report.details.empty())
        report.details += '\n';
    return report;
}

Report usageReport()
{
    std::ostringstream text;
    usage(text);
    Report report;
    report.status = 2;
    report.usage = true;
    report.headline = text.str();
    // Drops the usage text's last newline, which text() adds again.
    report.headline.pop_back();
    return report;
}

// The usage has status 2 but still goes to out, hence the separate test of its flag.
void print(const Report &report, std::ostream &out, std::ostream &err)
{
    (report.usage || report.status == 0 ? out : err) << report.text() << std::flush;
}

}  // namespace Uninstall
