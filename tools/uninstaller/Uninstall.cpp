#include "Uninstall.h"

#include "BuildConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Uninstall {

namespace {

const std::string kSwitch = BREVLO_UNINSTALL_SWITCH;
const std::string kName = BREVLO_UNINSTALLER_NAME;
const std::string kHelperDir = BREVLO_HELPER_DIR;
const std::string kManifest = BREVLO_INSTALL_MANIFEST;
const std::string kProgram = "brevlo";

// How many names of kept files are shown; the rest are counted.
constexpr std::size_t kMaxKeptNames = 200;
// How deep and how wide the look at what is left goes.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxVisited = 20000;

// An open file descriptor that closes itself.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::string reason(int error)
{
    return std::strerror(error);
}

std::vector<std::string> parts(const std::string &entry)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(entry);
    while (std::getline(in, part, '/'))
        if (!part.empty())
            out.push_back(part);
    return out;
}

// Opens a folder below dir, never through a link.
Fd openFolder(int dir, const std::string &name)
{
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string join(const std::vector<std::string> &p, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? "/" : "") + p[i];
    return out;
}

enum class Walk { Opened, Gone, Link, Failed };

// Opens the folder that holds the last part of p, starting at root; every
// folder on the way is opened without following a link. On Link or Failed,
// what names the part that stopped it.
Walk openHolder(int root, const std::vector<std::string> &p, Fd &holder, std::string &what)
{
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) {
        what = reason(errno);
        return Walk::Failed;
    }
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        Fd next = openFolder(current.get(), p[i]);
        if (!next.valid()) {
            const int error = errno;
            what = join(p, i + 1);
            if (error == ENOENT)
                return Walk::Gone;
            if (error == ELOOP || error == ENOTDIR) {
                struct stat st;
                if (::fstatat(current.get(), p[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
                    return Walk::Gone;  // a file where a folder was: the entry is not there
                return Walk::Link;
            }
            what += ": " + reason(error);
            return Walk::Failed;
        }
        current = std::move(next);
    }
    holder = std::move(current);
    return Walk::Opened;
}

struct DirCloser
{
    void operator()(DIR *d) const { ::closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// A listing of the folder dir, which stays open itself.
Dir openListing(int dir)
{
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Dir();
    DIR *d = ::fdopendir(fd);
    if (!d)
        ::close(fd);
    return Dir(d);
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> namesIn(DIR *d, std::size_t &visited)
{
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && ++visited <= kMaxVisited)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Lists every name below dir (relative to it, prefix in front) that is
// not in skip: links and everything else that is not a folder themselves,
// a folder only when nothing is in it ("name/"). Stops listing after
// kMaxKeptNames, counting. True when dir holds anything.
bool listLeft(int dir, const std::string &prefix, int depth, const std::set<std::string> &skip, Outcome &outcome,
              std::size_t &visited)
{
    const Dir d = openListing(dir);
    if (!d)
        return false;
    const int own = ::dirfd(d.get());
    const std::vector<std::string> names = namesIn(d.get(), visited);
    for (const std::string &name : names) {
        const std::string rel = prefix + name;
        struct stat st;
        const bool folder = ::fstatat(own, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        if (folder) {
            const Fd sub = depth < kMaxDepth ? openFolder(own, name) : Fd();
            if (sub.valid() && listLeft(sub.get(), rel + "/", depth + 1, skip, outcome, visited))
                continue;
            // An empty folder, or one that cannot be looked into.
        }
        const std::string shown = folder ? rel + "/" : rel;
        if (skip.count(shown))
            continue;  // told as not removed
        if (outcome.kept.size() < kMaxKeptNames)
            outcome.kept.push_back(shown);
        else
            ++outcome.keptBeyond;
    }
    return !names.empty();
}

// Undoes the escapes of a desktop entry's string value.
std::string unescapeValue(const std::string &value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        switch (c) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

// The value of Exec in the [Desktop Entry] group of a file's text.
std::optional<std::string> execValue(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        if (key != "Exec")
            continue;
        std::size_t start = eq + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        return line.substr(start);
    }
    return std::nullopt;
}

// A small regular file read whole, never through a link, never waiting.
std::optional<std::string> readSmallFile(int dir, const std::string &name, std::string *problem)
{
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        if (problem)
            *problem = errno == ELOOP ? "is a link, not a file" : reason(errno);
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        if (problem)
            *problem = reason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (problem)
            *problem = S_ISFIFO(st.st_mode)  ? "is a pipe, not a file"
                : S_ISDIR(st.st_mode)        ? "is a folder, not a file"
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a file"
                                             : "is not a regular file";
        return std::nullopt;
    }
    if (st.st_size > MaxManifestBytes) {
        if (problem)
            *problem = "is far too large for a list of installed files (" + std::to_string(st.st_size) + " bytes)";
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (problem)
                *problem = reason(errno);
            return std::nullopt;
        }
        text.append(buffer, std::size_t(n));
        if (text.size() > std::size_t(MaxManifestBytes)) {
            if (problem)
                *problem = "grows while it is read";
            return std::nullopt;
        }
    }
    return text;
}

void findEntries(int dir, const fs::path &path, int depth, const std::string &program, const struct stat *target,
                 std::vector<fs::path> &found, std::size_t &visited)
{
    const Dir d = openListing(dir);
    if (!d)
        return;
    const int own = ::dirfd(d.get());
    for (const std::string &name : namesIn(d.get(), visited)) {
        struct stat st;
        if (::fstatat(own, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const Fd sub = depth < 4 ? openFolder(own, name) : Fd();
            if (sub.valid())
                findEntries(sub.get(), path / name, depth + 1, program, target, found, visited);
            continue;
        }
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".desktop") != 0)
            continue;
        const std::optional<std::string> text = readSmallFile(own, name, nullptr);
        if (!text)
            continue;
        const std::optional<std::string> exec = execValue(*text);
        if (!exec)
            continue;
        const std::string started = desktopExecProgram(*exec);
        if (started.empty() || started.front() != '/')
            continue;
        bool same = fs::path(started).lexically_normal() == fs::path(program).lexically_normal();
        struct stat other;
        if (!same && target && ::stat(started.c_str(), &other) == 0)
            same = other.st_dev == target->st_dev && other.st_ino == target->st_ino;
        if (same)
            found.push_back(path / name);
    }
}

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

Manifest readManifest(const fs::path &file)
{
    Manifest manifest;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string problem;
    const std::optional<std::string> text =
        dir.valid() ? readSmallFile(dir.get(), file.filename().string(), &problem) : std::nullopt;
    if (!dir.valid())
        problem = reason(errno);
    if (!text) {
        manifest.problem = problem;
        return manifest;
    }
    std::vector<std::string> entries;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        entries.push_back(line);
    }
    if (entries.empty())
        manifest.problem = "lists no files";
    else
        manifest.entries = std::move(entries);
    return manifest;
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
        outcome.problem = "the folder " + rootIn.string() + " cannot be found: " + ec.message();
        return outcome;
    }
    const Fd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!rootFd.valid()) {
        outcome.problem = "the folder " + root.string() + " cannot be opened: " + reason(errno);
        return outcome;
    }

    std::set<std::string> failed;                 // entries still there
    std::set<std::vector<std::string>> folders;   // folders on the way of the entries, below root
    for (const std::string &entry : entries) {
        if (!isSafeEntry(entry)) {
            outcome.refused.push_back(entry + " (not a file of the installation)");
            continue;
        }
        const std::vector<std::string> p = parts(entry);
        for (std::size_t n = 1; n < p.size(); ++n)
            folders.insert(std::vector<std::string>(p.begin(), p.begin() + std::ptrdiff_t(n)));

        Fd holder;
        std::string what;
        switch (openHolder(rootFd.get(), p, holder, what)) {
        case Walk::Gone:
            continue;
        case Walk::Link:
            outcome.refused.push_back(entry + " (lies outside the installation: " + what + " is a link)");
            continue;
        case Walk::Failed:
            outcome.failures.push_back(entry + ": " + what);
            failed.insert(entry);
            continue;
        case Walk::Opened:
            break;
        }
        const std::string &name = p.back();
        struct stat st;
        if (::fstatat(holder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                outcome.failures.push_back(entry + ": " + reason(errno));
                failed.insert(entry);
            }
            continue;  // already gone
        }
        if (S_ISDIR(st.st_mode)) {
            outcome.refused.push_back(entry + " (is a folder)");
            continue;
        }
        // Without AT_REMOVEDIR a folder is never removed, not even one that
        // took the file's place meanwhile; a link is removed itself, never
        // what it points to.
        if (::unlinkat(holder.get(), name.c_str(), 0) == 0) {
            outcome.removed.push_back(entry);
        } else if (errno == EISDIR) {
            outcome.refused.push_back(entry + " (is a folder)");
        } else if (errno != ENOENT) {
            outcome.failures.push_back(entry + ": " + reason(errno));
            failed.insert(entry);
        }
    }

    // Deepest folders first, so that a parent can become empty in turn.
    std::vector<std::vector<std::string>> ordered(folders.begin(), folders.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.size() > b.size(); });
    for (const std::vector<std::string> &p : ordered) {
        Fd holder;
        std::string what;
        if (openHolder(rootFd.get(), p, holder, what) != Walk::Opened)
            continue;
        if (::unlinkat(holder.get(), p.back().c_str(), AT_REMOVEDIR) == 0) {
            outcome.removedFolders.push_back(join(p, p.size()) + "/");
            continue;
        }
        if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT || errno == ENOTDIR)
            continue;
        // The permission is checked before the emptiness: a folder that
        // still holds something is told by what it holds.
        const int error = errno;
        const Fd folder = openFolder(holder.get(), p.back());
        const Dir listing = folder.valid() ? openListing(folder.get()) : Dir();
        std::size_t seen = 0;
        if (listing && !namesIn(listing.get(), seen).empty())
            continue;
        outcome.failures.push_back(join(p, p.size()) + "/: " + reason(error));
        ++outcome.failedFolders;
        failed.insert(join(p, p.size()) + "/");
    }

    std::size_t visited = 0;
    listLeft(rootFd.get(), "", 0, failed, outcome, visited);
    if (outcome.kept.empty() && outcome.keptBeyond == 0) {
        // The installation's folder itself, now empty.
        const Fd parent(::open(root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat now, opened;
        if (parent.valid() && ::fstatat(parent.get(), root.filename().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && ::fstat(rootFd.get(), &opened) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
            outcome.rootRemoved = ::unlinkat(parent.get(), root.filename().c_str(), AT_REMOVEDIR) == 0;
    }
    return outcome;
}

std::optional<fs::path> installationRoot(const fs::path &exeFolder, const std::string &helperDir)
{
    fs::path folder = exeFolder.lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path();  // a trailing "/"
    std::vector<fs::path> p;
    for (const fs::path &part : fs::path(helperDir).lexically_normal())
        if (!part.empty() && part != ".")
            p.push_back(part);
    for (auto it = p.rbegin(); it != p.rend(); ++it) {
        if (folder.filename() != *it || !folder.has_parent_path() || folder.parent_path() == folder)
            return std::nullopt;
        folder = folder.parent_path();
    }
    return folder;
}

std::string desktopExecProgram(const std::string &execValueText)
{
    const std::string value = unescapeValue(execValueText);
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    std::string program;
    if (i < value.size() && value[i] == '"') {
        for (++i; i < value.size() && value[i] != '"'; ++i) {
            if (value[i] == '\\' && i + 1 < value.size()
                && std::strchr("\"`$\\", value[i + 1]) != nullptr)
                ++i;
            program += value[i];
        }
        if (i >= value.size())
            return std::string();  // no closing quote
    } else {
        for (; i < value.size() && value[i] != ' ' && value[i] != '\t'; ++i)
            program += value[i];
    }
    std::string out;
    for (std::size_t k = 0; k < program.size(); ++k) {
        out += program[k];
        if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%')
            ++k;
    }
    return out;
}

std::vector<fs::path> desktopEntriesStarting(const fs::path &program, const fs::path &applications)
{
    std::vector<fs::path> found;
    const Fd dir(::open(applications.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return found;
    struct stat target;
    const bool known = ::stat(program.c_str(), &target) == 0;
    std::size_t visited = 0;
    findEntries(dir.get(), applications, 0, program.string(), known ? &target : nullptr, found, visited);
    return found;
}

std::optional<fs::path> userApplicationsFolder()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return fs::path(data) / "applications";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".local/share/applications";
    return std::nullopt;
}

std::string Report::text() const
{
    return headline + "\n\n" + details;
}

std::string Result::text() const
{
    return details.empty() ? headline + "\n" : headline + "\n\n" + details;
}

Report describe(const fs::path &root, const Outcome &outcome, const std::vector<fs::path> &menuEntries)
{
    Report report;
    report.complete = outcome.complete();
    std::ostringstream d;
    if (!outcome.problem.empty()) {
        report.headline = "Nothing was removed: " + outcome.problem + ".";
    } else if (report.complete) {
        report.headline = "Brevlo has been removed from " + root.string() + ".";
    } else {
        std::string why;
        const std::size_t files = outcome.failures.size() - outcome.failedFolders;
        if (files)
            why = plural(files, "file", "files");
        if (files && outcome.failedFolders)
            why += " and ";
        if (outcome.failedFolders)
            why += plural(outcome.failedFolders, "folder", "folders");
        if (!why.empty())
            why += " could not be removed";
        if (!outcome.refused.empty())
            why += (why.empty() ? "" : ", and ")
                + plural(outcome.refused.size(), "entry", "entries")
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
    if (outcome.problem.empty()) {
        d << "Removed:\n";
        if (outcome.removed.empty() && outcome.removedFolders.empty())
            d << "  nothing\n";
        for (const std::string &r : outcome.removed)
            d << "  " << r << "\n";
        // A folder removed with the one that held it is told by that one.
        const std::set<std::string> folders(outcome.removedFolders.begin(), outcome.removedFolders.end());
        for (const std::string &r : outcome.removedFolders) {
            const std::size_t cut = r.rfind('/', r.size() - 2);
            if (cut == std::string::npos || !folders.count(r.substr(0, cut + 1)))
                d << "  " << r << " (the folder, which was left empty)\n";
        }
        if (outcome.rootRemoved)
            d << "  the folder " << root.string() << " itself, which was left empty\n";
        d << "\n";
    }
    if (!outcome.kept.empty()) {
        d << "Kept in " << root.string() << ":\n";
        for (const std::string &k : outcome.kept) {
            d << "  " << k;
            if (k == "list.dat")
                d << " (your records)";
            else if (k == "QZ.ini")
                d << " (your window settings)";
            else
                d << " (not installed by Brevlo)";
            d << "\n";
        }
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
    while (!report.details.empty() && report.details.back() == '\n')
        report.details.pop_back();
    if (!report.details.empty())
        report.details += '\n';
    return report;
}

Result perform(const std::vector<std::string> &args, const fs::path &exePath)
{
    Result result;
    if (args.size() != 1 || args.front() != kSwitch) {
        std::ostringstream text;
        usage(text);
        result.status = 2;
        result.usage = true;
        result.headline = text.str();
        result.headline.pop_back();
        return result;
    }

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
    const Report report = describe(root ? *root : helperFolder, outcome, menuEntries);
    result.status = report.complete ? 0 : 1;
    result.headline = report.headline;
    result.details = report.details;
    return result;
}

void print(const Result &result, std::ostream &out, std::ostream &err)
{
    (result.usage || result.status == 0 ? out : err) << result.text() << std::flush;
}

int run(const std::vector<std::string> &args, const fs::path &exePath, std::ostream &out, std::ostream &err)
{
    const Result result = perform(args, exePath);
    print(result, out, err);
    return result.status;
}

}  // namespace Uninstall
