#include "Removal.h"

#include "Log.h"
#include "SafeAccess.h"

// The names the program gives its kept copies and its temporary files;
// only the constants, the uninstaller links none of the program.
#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Uninstall {

namespace {

// How many names of kept files are shown; the rest are counted.
constexpr std::size_t kMaxKeptNames = 200;
// How deep the look at what is left goes.
constexpr int kMaxDepth = 16;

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

// Lists every name below dir (relative to it, prefix in front) that is
// not in skip: links and everything else that is not a folder themselves,
// a folder only when nothing is in it ("name/"). Stops listing after
// kMaxKeptNames, counting. True when dir holds anything.
bool listLeft(int dir, const std::string &prefix, int depth, const std::set<std::string> &skip, Outcome &outcome,
              std::size_t &visited)
{
    const Dir d = openListing(dir);
    if (!d) {
        const int error = errno;
        qCWarning(lcUninstall) << "cannot look into"
                               << (prefix.empty() ? "the installation folder" : prefix.c_str()) << ":"
                               << reason(error).c_str();
        return false;
    }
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

}  // namespace

UsersFile usersFile(std::string_view given)
{
    // A portable folder often lies on a stick whose file system ignores
    // case (FAT, exFAT), where "LIST.DAT" opens list.dat: names are compared
    // with their letters folded, as such a file system compares them.
    std::string name(given);
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // Checked first: a save of a kept copy leaves its temporary file too.
    constexpr std::string_view mark = WholeFile::TemporaryMark;
    if (name.size() >= mark.size() + 6) {
        const std::string_view tail = std::string_view(name).substr(name.size() - 6);
        const bool letters = std::all_of(tail.begin(), tail.end(),
                                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
        if (letters && name.compare(name.size() - 6 - mark.size(), mark.size(), mark) == 0)
            return UsersFile::UnfinishedSave;
    }
    const struct
    {
        std::string_view file;  // in small letters
        UsersFile itself, copy;
    } users[] = {{"list.dat", UsersFile::Records, UsersFile::RecordsCopy},
                 {"qz.ini", UsersFile::WindowSettings, UsersFile::WindowSettingsCopy}};
    for (const auto &u : users) {
        if (name == u.file)
            return u.itself;
        if (!name.starts_with(u.file))
            continue;
        // Any name in the copies' form is kept, whatever follows the word:
        // a copy the user renamed a little is still the user's.
        std::string_view rest = std::string_view(name).substr(u.file.size());
        if (!rest.starts_with('.'))
            continue;
        rest.remove_prefix(1);
        for (const std::string_view word :
             {WholeFile::ChangedWord, WholeFile::DamagedWord, WholeFile::BrevloWord})
            if (rest.starts_with(word) && rest.substr(word.size()).starts_with('-'))
                return u.copy;
    }
    return UsersFile::None;
}

std::string describeUsersFile(UsersFile kind)
{
    switch (kind) {
    case UsersFile::Records:
        return "your records";
    case UsersFile::WindowSettings:
        return "your window settings";
    case UsersFile::RecordsCopy:
        return "a copy of your records";
    case UsersFile::WindowSettingsCopy:
        return "a copy of your window settings";
    case UsersFile::UnfinishedSave:
        return "the temporary file of an unfinished save";
    case UsersFile::OtherSpelling:
        return "found only under another spelling of its name, which may be a file of yours";
    case UsersFile::None:
        break;
    }
    return "not installed by Brevlo";
}

struct UsersFiles::Folder
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool readable = false;
    int error = 0;
    struct File
    {
        dev_t dev;
        ino_t ino;
        UsersFile kind;
    };
    std::vector<File> files;
    std::set<std::string> names;  // every name, spelled as the folder lists it
};

UsersFiles::UsersFiles(int root)
    : m_root(root)
{
}

UsersFiles::~UsersFiles() = default;

const UsersFiles::Folder *UsersFiles::listed(int dir, bool anew)
{
    struct stat self;
    if (::fstat(dir, &self) != 0)
        return nullptr;
    auto it = std::find_if(m_folders.begin(), m_folders.end(),
                           [&](const Folder &f) { return f.dev == self.st_dev && f.ino == self.st_ino; });
    if (it != m_folders.end() && !anew) {
        errno = it->error;
        return it->readable ? &*it : nullptr;
    }
    if (it == m_folders.end())
        it = m_folders.emplace(m_folders.end());
    Folder &folder = *it;
    folder = Folder();
    folder.dev = self.st_dev;
    folder.ino = self.st_ino;
    const Dir d = openListing(dir);
    folder.readable = bool(d);
    folder.error = d ? 0 : errno;
    if (d) {
        // Not bounded as the look at what is left is: every copy counts.
        while (const dirent *e = ::readdir(d.get())) {
            folder.names.insert(e->d_name);
            const UsersFile kind = usersFile(e->d_name);
            struct stat st;
            if (kind != UsersFile::None && ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                folder.files.push_back({st.st_dev, st.st_ino, kind});
        }
    }
    errno = folder.error;
    return folder.readable ? &folder : nullptr;
}

std::optional<UsersFile> UsersFiles::of(int dir, const std::string &name, const struct stat &st)
{
    if (const UsersFile kind = usersFile(name); kind != UsersFile::None)
        return kind;
    const Folder *own = listed(dir, false);
    if (own && !own->names.count(name))
        own = listed(dir, true);  // made since the folder was listed?
    if (!own)
        return std::nullopt;
    // Found, but not listed so: the file system matched the name to
    // another by folding it, and which one cannot be told for sure (a
    // FUSE file system gives each spelling an inode number of its own).
    if (!own->names.count(name))
        return UsersFile::OtherSpelling;
    for (const int folder : {dir, m_root}) {
        // The records and the settings under the names the program gives
        // them, as they are now.
        for (const auto &[fileName, kind] :
             {std::pair{"list.dat", UsersFile::Records}, std::pair{"QZ.ini", UsersFile::WindowSettings}}) {
            struct stat now;
            if (::fstatat(folder, fileName, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
                && now.st_ino == st.st_ino)
                return kind;
        }
        const Folder *f = listed(folder, false);
        if (!f)
            return std::nullopt;
        for (const Folder::File &file : f->files)
            if (file.dev == st.st_dev && file.ino == st.st_ino)
                return file.kind;
    }
    return UsersFile::None;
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
    return usersFile(p.filename().string()) == UsersFile::None;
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

    UsersFiles users(rootFd.get());
    std::set<std::string> failed;  // entries still there
    std::set<std::vector<std::string>> folders;  // folders on the way of the entries, below root
    for (const std::string &entry : entries) {
        if (!isSafeEntry(entry)) {
            const UsersFile kind = usersFile(fs::path(entry).filename().string());
            outcome.refused.push_back(entry
                                      + (kind == UsersFile::None
                                             ? " (not a file of the installation)"
                                             : " (" + describeUsersFile(kind) + ", never removed)"));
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
        // Decided on the file itself, right before it would go.
        const std::optional<UsersFile> kind = users.of(holder.get(), name, st);
        if (!kind) {
            outcome.failures.push_back(entry + ": its folder cannot be looked into to tell it from your files ("
                                       + reason(errno) + ")");
            failed.insert(entry);
            continue;
        }
        if (*kind != UsersFile::None) {
            outcome.refused.push_back(entry + " (" + describeUsersFile(*kind) + ", never removed)");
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
        const Walk walk = openHolder(rootFd.get(), p, holder, what);
        if (walk == Walk::Failed)
            qCWarning(lcUninstall) << "cannot reach the folder" << join(p, p.size()).c_str()
                                   << "to remove it:" << what.c_str();
        if (walk != Walk::Opened)
            continue;  // gone already, behind a link, or out of reach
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
        // The installation's folder itself, empty unless something could
        // not be removed (which the report tells).
        const Fd parent(::open(root.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        int error = parent.valid() ? 0 : errno;
        struct stat now, opened;
        if (parent.valid()
            && (::fstatat(parent.get(), root.filename().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0
                || ::fstat(rootFd.get(), &opened) != 0 || now.st_dev != opened.st_dev
                || now.st_ino != opened.st_ino))
            error = EXDEV;  // another folder took its place meanwhile
        else if (parent.valid() && ::unlinkat(parent.get(), root.filename().c_str(), AT_REMOVEDIR) != 0)
            error = errno;
        outcome.rootRemoved = error == 0;
        if (error && failed.empty())
            qCWarning(lcUninstall) << "the emptied folder" << root.c_str() << "is left:"
                                   << (error == EXDEV ? "another folder took its place" : reason(error).c_str());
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

}  // namespace Uninstall
