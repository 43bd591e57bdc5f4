#include "Uninstall.h"

#include "BuildConfig.h"

namespace fs = std::filesystem;

namespace Uninstall {

namespace {
const std::string kSwitch = BREVLO_UNINSTALL_SWITCH;
const std::string kName = BREVLO_UNINSTALLER_NAME;
const std::string kHelperDir = BREVLO_HELPER_DIR;
const std::string kManifest = BREVLO_INSTALL_MANIFEST;
const std::string kProgram = "brevlo";
}  // namespace

Report perform(const std::vector<std::string> &args, const fs::path &exePath)
{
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
            // Looked for while the program is still there to compare with.
            if (const std::optional<fs::path> applications = userApplicationsFolder())
                menuEntries = desktopEntriesStarting(*root / kProgram, *applications);
            outcome = removeInstallation(*root, *manifest.entries);
        }
    }
    return describe(root ? *root : helperFolder, outcome, menuEntries);
}

int run(const std::vector<std::string> &args, const fs::path &exePath, std::ostream &out, std::ostream &err)
{
    const Report report = perform(args, exePath);
    print(report, out, err);
    return report.status;
}

}  // namespace Uninstall
