#include "Uninstall.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace Uninstall {

namespace {

const std::string kSwitch = BREVLO_UNINSTALL_SWITCH;
const std::string kName = BREVLO_UNINSTALLER_NAME;
const std::string kHelperDir = BREVLO_HELPER_DIR;
const std::string kManifest = BREVLO_INSTALL_MANIFEST;

// True when path lies inside folder (both already made absolute and free
// of links, "." and "..").
bool inside(const fs::path &path, const fs::path &folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break;  // the trailing "/" of a folder
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

void usage(std::ostream &out)
{
    out << "Usage: " << kName << ' ' << kSwitch << "\n"
        << "Removes Brevlo: every file that its installation put into the folder above this one,\n"
        << "then the folders that this leaves empty. Your records (list.dat), the window settings\n"
        << "(QZ.ini) and any file that the installation did not put there are kept.\n"
        << "Without " << kSwitch << " nothing is changed.\n";
}

}  // namespace

std::optional<std::vector<std::string>> readManifest(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        entries.push_back(line);
    }
    if (in.bad())
        return std::nullopt;
    return entries;
}

bool isSafeEntry(const std::string &entry)
{
    if (entry.empty() || entry.find('\0') != std::string::npos)
        return false;
    const fs::path p(entry);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return false;
    for (const fs::path &part : p) {
        if (part == ".." || part == ".")
            return false;
    }
    if (!p.has_filename())
        return false;  // a folder, "x/"
    const std::string name = p.filename().string();
    return name != "list.dat" && name != "QZ.ini";
}

Outcome removeInstallation(const fs::path &rootIn, const std::vector<std::string> &entries)
{
    Outcome outcome;
    std::error_code ec;
    const fs::path root = fs::canonical(rootIn, ec);
    if (ec) {
        outcome.failures.push_back(rootIn.string() + ": " + ec.message());
        return outcome;
    }

    std::set<fs::path> folders;  // folders on the way of the entries, below root
    for (const std::string &entry : entries) {
        if (!isSafeEntry(entry)) {
            outcome.refused.push_back(entry + " (not a file of the installation)");
            continue;
        }
        const fs::path rel(entry);
        for (fs::path f = rel.parent_path(); !f.empty(); f = f.parent_path())
            folders.insert(f);

        const fs::path target = root / rel;
        // The folder that holds it, with every link on the way resolved,
        // must still be inside the installation.
        const fs::path holder = fs::weakly_canonical(target.parent_path(), ec);
        if (ec || !inside(holder, root)) {
            outcome.refused.push_back(entry + " (lies outside the installation)");
            continue;
        }
        const fs::file_status st = fs::symlink_status(holder / target.filename(), ec);
        if (ec || st.type() == fs::file_type::not_found)
            continue;  // already gone
        if (st.type() == fs::file_type::directory) {
            outcome.refused.push_back(entry + " (is a folder)");
            continue;
        }
        // A link is removed itself, never what it points to.
        if (fs::remove(holder / target.filename(), ec) && !ec)
            outcome.removed.push_back(entry);
        else
            outcome.failures.push_back(entry + ": " + ec.message());
    }

    // Deepest folders first, so that a parent can become empty in turn.
    std::vector<fs::path> ordered(folders.begin(), folders.end());
    std::sort(ordered.begin(), ordered.end(), [](const fs::path &a, const fs::path &b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path &rel : ordered) {
        const fs::path folder = root / rel;
        const fs::file_status st = fs::symlink_status(folder, ec);
        if (ec || st.type() != fs::file_type::directory)
            continue;
        const fs::path real = fs::canonical(folder, ec);
        if (ec || !inside(real, root) || real == root)
            continue;
        if (fs::is_empty(folder, ec) && !ec)
            fs::remove(folder, ec);
    }
    if (fs::is_empty(root, ec) && !ec)
        outcome.rootRemoved = fs::remove(root, ec) && !ec;
    return outcome;
}

std::optional<fs::path> installationRoot(const fs::path &exeFolder, const std::string &helperDir)
{
    fs::path folder = exeFolder.lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();  // a trailing "/"
    std::vector<fs::path> parts;
    for (const fs::path &part : fs::path(helperDir).lexically_normal())
        if (!part.empty() && part != ".")
            parts.push_back(part);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (folder.filename() != *it || !folder.has_parent_path() || folder.parent_path() == folder)
            return std::nullopt;
        folder = folder.parent_path();
    }
    return folder;
}

int run(const std::vector<std::string> &args, const fs::path &exePath, std::ostream &out, std::ostream &err)
{
    if (args.size() != 1 || args.front() != kSwitch) {
        usage(out);
        return 2;
    }

    const fs::path helperFolder = exePath.parent_path();
    const std::optional<fs::path> root = installationRoot(helperFolder, kHelperDir);
    if (!root) {
        err << kName << ": this program does not lie in the \"" << kHelperDir
            << "\" folder of a Brevlo installation; nothing was removed.\n";
        return 1;
    }
    const fs::path manifest = helperFolder / kManifest;
    const std::optional<std::vector<std::string>> entries = readManifest(manifest);
    if (!entries || entries->empty()) {
        err << kName << ": the list of installed files, " << manifest.string()
            << ", cannot be read; nothing was removed.\n";
        return 1;
    }

    const Outcome outcome = removeInstallation(*root, *entries);
    out << "Brevlo has been removed from " << root->string() << " (" << outcome.removed.size()
        << " files).\n";
    std::error_code ec;
    for (const char *kept : {"list.dat", "QZ.ini"})
        if (fs::exists(*root / kept, ec))
            out << "Kept " << (*root / kept).string() << ".\n";
    for (const std::string &r : outcome.refused)
        err << kName << ": left alone: " << r << "\n";
    for (const std::string &f : outcome.failures)
        err << kName << ": could not remove " << f << "\n";
    return outcome.failures.empty() ? 0 : 1;
}

}  // namespace Uninstall
