#pragma once

// The removal of an installation's files, and the folder it lies in.

#include <cstddef>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace Uninstall {

// The names of the user's own files, which are never removed, whatever
// the manifest says: the records "list.dat" and the window settings
// "QZ.ini", the copies of either that the program keeps beside it
// ("list.dat.changed-<date>-<time>", ".damaged-…", ".brevlo-…"), and the
// temporary file of a save that did not finish ("<file>.brevlo-save-"
// and six letters or digits), which may hold the only copy of a record.
// Names are compared as a file system that ignores case compares them.
// OtherSpelling: a file that its folder lists under another name only,
// reached through the file system's folding of names.
enum class UsersFile {
    None,
    Records,
    WindowSettings,
    RecordsCopy,
    WindowSettingsCopy,
    UnfinishedSave,
    OtherSpelling
};
UsersFile usersFile(std::string_view fileName);

// What a file of the user's is, as the report names it ("your records").
std::string describeUsersFile(UsersFile kind);

// Tells whether a file that the removal would remove is one of the
// user's: by its name, or by being the very file (device and inode) of
// one of the user's files in its own folder or in the installation
// folder; and a file is removed only under the name its folder lists it
// by, never through another spelling that the file system folded to it.
// The device and inode catch what a name alone cannot: a file system that
// folds more than ASCII letters ("li\u017Ft.dat" opens list.dat where
// names are folded as Unicode does), or a hard link. Each folder is listed
// once; the records and the window settings themselves, which a running
// program replaces as it saves, are looked at anew every time.
class UsersFiles
{
public:
    explicit UsersFiles(int root);
    ~UsersFiles();
    // The kind of the file `name` in the open folder `dir`, found as st
    // (not following a link); nothing when a folder to compare with cannot
    // be looked into, errno saying why.
    std::optional<UsersFile> of(int dir, const std::string &name, const struct stat &st);

private:
    struct Folder;
    const Folder *listed(int dir, bool anew);
    int m_root;
    std::list<Folder> m_folders;  // what listed() gives stays where it is
};

// An entry that may be removed: a relative path that stays inside the
// installation folder (no "..", no "."), and whose file name is none of
// the user's own files above, wherever it lies.
bool isSafeEntry(const std::string &entry);

struct Outcome
{
    std::vector<std::string> removed;  // entries removed
    std::vector<std::string> removedFolders;  // folders on their way that this left empty ("name/")
    std::vector<std::string> refused;  // entries left alone, and why
    std::vector<std::string> failures;  // entries or folders ("name/") that could not be removed, and why
    std::size_t failedFolders = 0;  // how many of the failures are folders
    std::vector<std::string> kept;  // what is left in the installation that it did not install
    std::size_t keptBeyond = 0;  // kept names not listed (a folder that holds very many)
    bool rootRemoved = false;
    std::vector<std::string> removedMenuEntries;  // the installation's own menu entries removed (paths)
    std::size_t failedMenuEntries = 0;  // how many of the failures are menu entries
    std::string problem;  // set when nothing could be done at all

    // Every entry of the manifest is gone, and the installation's menu entry.
    bool complete() const { return problem.empty() && failures.empty() && refused.empty(); }
};

// Removes the files of the entries below root, then every folder on their
// way that this leaves empty, root included. Every step is taken relative
// to a folder opened without following links, so that nothing outside
// root is ever touched, even when a folder is swapped for a link while the
// removal runs, and a folder that still holds something is never removed.
// Then lists what is left in root (links not followed).
Outcome removeInstallation(const std::filesystem::path &root, const std::vector<std::string> &entries);

// The installation folder of an uninstaller whose executable lies in
// exeFolder, which must be the installation's helper folder (helperDir,
// relative to the installation folder).
std::optional<std::filesystem::path> installationRoot(const std::filesystem::path &exeFolder,
                                                      const std::string &helperDir);

}  // namespace Uninstall
