/*
 * Finds the menu entries that belong to a program or an installation, and removes the latter.
 * desktopEntriesStarting() only searches: it walks the applications folder and its subfolders and
 * compares the program that each Exec line starts. removeOwnMenuEntries() looks at the top folder
 * alone and goes by an entry's name and the installation it records. Both read values through
 * entryValue() and work relative to open folder descriptors. A folder that does not exist counts
 * as having no entries and is not logged.
 */
#include "MenuEntries.h"

#include "Log.h"
#include "SafeAccess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <sstream>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Uninstall {

namespace {

// A desktop entry is a few lines; anything larger is not read.
constexpr long long kMaxEntryBytes = 1024 * 1024;

// Undoes the escapes of a desktop entry's string value.
std::string unescapeValue(const std::string &value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        switch (c) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        // An unknown escape keeps its backslash, because desktopExecProgram() still needs it for
        // its own quoting rules.
        default:
            out += '\\';
            out += c;
            break;
        }
    }
    return out;
}

// The value of a key in the [Desktop Entry] group of a file's text, as
// written (escapes not undone); the first, should the key be repeated.
std::optional<std::string> entryValue(const std::string &text, const std::string &wanted)
{
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Any other group header switches this off again, so a key of the same name in an
            // action's group is not taken.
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
        if (key != wanted)
            continue;
        std::size_t start = eq + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        return line.substr(start);
    }
    return std::nullopt;
}

// Calls itself for subfolders and appends to found; visited is one count shared by the whole walk.
// target is null when the program could not be looked up, and then only the paths are compared.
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
        // The lookup above does not follow links, so a link to a folder is not entered and cannot
        // lead the walk in circles.
        if (S_ISDIR(st.st_mode)) {
            // The applications folder is depth 0, so entries are found in folders down to depth 4.
            const Fd sub = depth < 4 ? openFolder(own, name) : Fd();
            if (sub.valid())
                findEntries(sub.get(), path / name, depth + 1, program, target, found, visited);
            continue;
        }
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".desktop") != 0)
            continue;
        const std::optional<std::string> text =
            readSmallFile(own, name, kMaxEntryBytes, "a desktop entry", nullptr);
        if (!text)
            continue;
        const std::optional<std::string> exec = entryValue(*text, "Exec");
        if (!exec)
            continue;
        const std::string started = desktopExecProgram(*exec);
        // A bare command name depends on the search path, so it is not matched to any file.
        if (started.empty() || started.front() != '/')
            continue;
        // Comparing the paths works even when the program is already gone. Otherwise device and
        // inode decide, so an entry that starts it through a link or another spelling counts too.
        bool same = fs::path(started).lexically_normal() == fs::path(program).lexically_normal();
        struct stat other;
        if (!same && target && ::stat(started.c_str(), &other) == 0)
            same = other.st_dev == target->st_dev && other.st_ino == target->st_ino;
        if (same)
            found.push_back(path / name);
    }
}

}  // namespace

// Undoes three layers in order: the escapes of the value, the quoting, then "%%". Example:
// "/opt/50%%/app" %f, with its quotes, gives /opt/50%/app. The result is empty when a quote is not
// closed, which findEntries() skips.
std::string desktopExecProgram(const std::string &execValueText)
{
    const std::string value = unescapeValue(execValueText);
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    std::string program;
    if (i < value.size() && value[i] == '"') {
        for (++i; i < value.size() && value[i] != '"'; ++i) {
            // Within quotes a backslash escapes only these four characters; before any other it
            // stands for itself.
            if (value[i] == '\\' && i + 1 < value.size() && std::strchr("\"`$\\", value[i + 1]) != nullptr)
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
    if (!dir.valid()) {
        // Kept at once, since the logging below may change errno.
        const int error = errno;
        if (error != ENOENT)
            qCWarning(lcUninstall) << "cannot look for menu entries in" << applications.c_str() << ":"
                                   << reason(error).c_str();
        return found;
    }
    struct stat target;
    const bool known = ::stat(program.c_str(), &target) == 0;
    std::size_t visited = 0;
    findEntries(dir.get(), applications, 0, program.string(), known ? &target : nullptr, found, visited);
    return found;
}

std::optional<fs::path> installationOfEntry(const std::string &text)
{
    const std::optional<std::string> value = entryValue(text, InstallationKey);
    if (!value)
        return std::nullopt;
    return fs::path(unescapeValue(*value));
}

namespace {
// The same folder, however the path is spelled: "a/./b/" is "a/b".
fs::path plainFolder(const fs::path &p)
{
    // Normalizing leaves a trailing slash, seen as an empty file name: "/opt/b/" becomes "/opt/b"
    // through its parent. The root is kept as it is.
    fs::path out = p.lexically_normal();
    if (!out.has_filename() && out.has_parent_path() && out != out.root_path())
        out = out.parent_path();
    return out;
}

bool ownEntryName(const std::string &name)
{
    const std::string_view prefix = OwnEntryPrefix, suffix = ".desktop";
    // The strict comparison demands at least one character between prefix and suffix.
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}
}  // namespace

// An entry goes only if its name fits, it is a regular file and the installation it records is
// this one. In the result, own lists every entry that passed all checks, removed those deleted,
// and failures the reasons for the rest.
MenuRemoval removeOwnMenuEntries(const fs::path &installation, const fs::path &applications)
{
    MenuRemoval result;
    std::vector<fs::path> ours{plainFolder(installation)};
    std::error_code ec;
    // The entry may record the folder as it was given or with its links resolved, so both count.
    // If the folder cannot be resolved, the given path alone is compared.
    const fs::path real = fs::canonical(installation, ec);
    if (!ec && plainFolder(real) != ours.front())
        ours.push_back(plainFolder(real));

    const Fd dir(::open(applications.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        const int error = errno;
        if (error != ENOENT)
            qCWarning(lcUninstall) << "cannot look for the menu entry in" << applications.c_str() << ":"
                                   << reason(error).c_str();
        return result;
    }
    const Dir listing = openListing(dir.get());
    if (!listing) {
        const int error = errno;
        qCWarning(lcUninstall) << "cannot list" << applications.c_str() << ":" << reason(error).c_str();
        return result;
    }
    std::size_t visited = 0;
    for (const std::string &name : namesIn(listing.get(), visited)) {
        if (!ownEntryName(name))
            continue;
        // Only a regular file: a link named like the entry is someone
        // else's, and so is whatever it points to.
        struct stat before;
        if (::fstatat(dir.get(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode))
            continue;
        std::string problem;
        const std::optional<std::string> text =
            readSmallFile(dir.get(), name, kMaxEntryBytes, "a desktop entry", &problem);
        if (!text) {
            qCWarning(lcUninstall) << "cannot read the menu entry" << (applications / name).c_str() << ":"
                                   << problem.c_str();
            continue;
        }
        const std::optional<fs::path> installationNamed = installationOfEntry(*text);
        // A relative path names no particular folder, so such an entry is left in place.
        if (!installationNamed || installationNamed->is_relative())
            continue;
        const fs::path named = plainFolder(*installationNamed);
        if (std::find(ours.begin(), ours.end(), named) == ours.end())
            continue;  // another installation's
        // The file read is the one removed: not one put in its place since.
        struct stat now;
        if (::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != before.st_dev
            || now.st_ino != before.st_ino) {
            qCWarning(lcUninstall) << "the menu entry" << (applications / name).c_str()
                                   << "was replaced while it was read; it is left in place";
            continue;
        }
        const fs::path path = applications / name;
        result.own.push_back(path);
        if (::unlinkat(dir.get(), name.c_str(), 0) == 0) {
            result.removed.push_back(path);
        } else {
            // Taken before the text is put together, which may change errno.
            const int error = errno;
            result.failures.push_back("the menu entry " + path.string() + ": " + reason(error));
        }
    }
    return result;
}

// A value that is empty or relative counts as not set: XDG_DATA_HOME then gives way to HOME, and
// without a usable HOME there is no folder to name.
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

}  // namespace Uninstall
