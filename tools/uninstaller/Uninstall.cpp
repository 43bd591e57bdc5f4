/*
 * Runs the uninstallation as one sequence: check the switch, find the installation root from the
 * program's own path, read the manifest, remove the files, then the menu entry. Each step runs
 * only if the ones before it succeeded. Whatever happens is gathered in one Outcome, which
 * describe turns into the Report that run prints.
 */
#include "Uninstall.h"

#include "BuildConfig.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace Uninstall {

namespace {
const std::string kSwitch = BREVLO_UNINSTALL_SWITCH;
const std::string kName = BREVLO_UNINSTALLER_NAME;
const std::string kHelperDir = BREVLO_HELPER_DIR;
const std::string kManifest = BREVLO_INSTALL_MANIFEST;
const std::string kProgram = "brevlo";

// The installation's own menu entry goes with it; the user's other entries
// that start it are only named, minus the one removed.
void removeMenuEntry(const fs::path &root, const fs::path &applications, Outcome &outcome,
                     std::vector<fs::path> &menuEntries)
{
    const MenuRemoval menu = removeOwnMenuEntries(root, applications);
    for (const fs::path &p : menu.removed)
        outcome.removedMenuEntries.push_back(p.string());
    outcome.failures.insert(outcome.failures.end(), menu.failures.begin(), menu.failures.end());
    outcome.failedMenuEntries += menu.failures.size();
    // What stays in menuEntries is reported as the user's own, so entries belonging to the
    // installation are dropped, including those whose removal failed if menu.own lists them.
    std::erase_if(menuEntries, [&](const fs::path &p) {
        return std::find(menu.own.begin(), menu.own.end(), p) != menu.own.end();
    });
}
}  // namespace

Report perform(const std::vector<std::string> &args, const fs::path &exePath)
{
    // The switch must be the sole argument; a second one, even a repeat of the switch, leads to
    // the usage report before anything is touched.
    if (args.size() != 1 || args.front() != kSwitch)
        return usageReport();

    const fs::path helperFolder = exePath.parent_path();
    const std::optional<fs::path> root = installationRoot(helperFolder, kHelperDir);
    Outcome outcome;
    std::vector<fs::path> menuEntries;
    if (!root) {
        outcome.problem = kName + " does not lie in the \"" + kHelperDir + "\" folder of a Brevlo installation";
    } else {
        const fs::path manifestPath = helperFolder / kManifest;
        const Manifest manifest = readManifest(manifestPath);
        if (!manifest.entries) {
            outcome.problem = "the list of installed files, " + manifestPath.string() + ", " + manifest.problem;
        } else {
            // Without an applications folder the files are still removed; only the menu steps are
            // skipped.
            const std::optional<fs::path> applications = userApplicationsFolder();
            // Looked for while the program is still there to compare with.
            if (applications)
                menuEntries = desktopEntriesStarting(*root / kProgram, *applications);
            // This replaces the whole Outcome, so menu results must be added after it or they
            // would be lost. A problem reported here leaves the menu entry in place.
            outcome = removeInstallation(*root, *manifest.entries);
            if (outcome.problem.empty() && applications)
                removeMenuEntry(*root, *applications, outcome, menuEntries);
        }
    }
    // With no root found, the report names the folder the program lies in instead.
    return describe(root ? *root : helperFolder, outcome, menuEntries);
}

int run(const std::vector<std::string> &args, const fs::path &exePath, std::ostream &out, std::ostream &err)
{
    const Report report = perform(args, exePath);
    print(report, out, err);
    return report.status;
}

}  // namespace Uninstall
