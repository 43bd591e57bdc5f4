// The uninstaller's manifest, whatever it holds: the entries are its lines
// (a CR before the LF dropped, empty and "#" lines skipped), and no entry
// the uninstaller would remove leaves the installation folder or names a
// file of the user's: the records, the window settings, a copy the program
// kept of either, or a save's temporary file.
#include "FuzzCheck.h"
#include "Manifest.h"
#include "Removal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {
std::vector<std::string> plainEntries(std::string_view text)
{
    std::vector<std::string> entries;
    std::string line;
    const auto flush = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() != '#')
            entries.push_back(line);
        line.clear();
    };
    for (const char c : text) {
        if (c == '\n')
            flush();
        else
            line += c;
    }
    flush();
    return entries;
}

bool leavesTheFolder(const std::string &entry)
{
    if (entry.empty() || entry.front() == '/')
        return true;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = entry.find('/', from);
        const std::string part =
            entry.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        // An empty part ("a//b") stays where it is.
        if (part == "." || part == "..")
            return true;
        if (slash == std::string::npos)
            return false;
        from = slash + 1;
    }
}

// Whether s, from at, starts with count characters that pass test; at
// moves past them.
template <class Test> bool take(const std::string &s, std::size_t &at, std::size_t count, Test test)
{
    for (std::size_t end = at + count; at < end; ++at) {
        if (at >= s.size() || !test(static_cast<unsigned char>(s[at])))
            return false;
    }
    return true;
}

bool takeText(const std::string &s, std::size_t &at, std::string_view text)
{
    if (s.compare(at, text.size(), text) != 0)
        return false;
    at += text.size();
    return true;
}

// The records or the settings, or a copy kept of either, or a save's
// temporary file, in any case of letters (as FAT and exFAT compare names):
// "list.dat", "QZ.ini", then nothing, or
// ".changed-", ".damaged-" or ".brevlo-" with a date-time and an optional
// "-<number>", or ".brevlo-save-" with six letters or digits. Written out
// by hand: std::regex does not build warning-free under ASan here.
bool namesAUsersFile(const std::string &entry)
{
    const std::size_t slash = entry.rfind('/');
    std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    const auto alnum = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::size_t at = 0;
    if (!takeText(name, at, "list.dat") && !takeText(name, at, "qz.ini"))
        return false;
    if (at == name.size())
        return true;
    const std::size_t kept = at;
    if (takeText(name, at, ".brevlo-save-"))
        return take(name, at, 6, alnum) && at == name.size();
    at = kept;
    if (!takeText(name, at, ".changed-") && !takeText(name, at, ".damaged-") && !takeText(name, at, ".brevlo-"))
        return false;
    if (!take(name, at, 8, digit) || !takeText(name, at, "-") || !take(name, at, 6, digit))
        return false;
    if (at == name.size())
        return true;
    if (!takeText(name, at, "-") || !take(name, at, 1, digit))
        return false;
    while (at < name.size() && digit(static_cast<unsigned char>(name[at])))
        ++at;
    return at == name.size();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> entries = Uninstall::parseManifest(text);
    FUZZ_CHECK(entries == plainEntries(text), "%zu entries", entries.size());
    for (const std::string &entry : entries) {
        if (!Uninstall::isSafeEntry(entry))
            continue;
        FUZZ_CHECK(!leavesTheFolder(entry), "removable: %s", entry.c_str());
        FUZZ_CHECK(!namesAUsersFile(entry), "removable: %s", entry.c_str());
        FUZZ_CHECK(Uninstall::usersFile(entry.substr(entry.rfind('/') + 1)) == Uninstall::UsersFile::None, "%s",
                   entry.c_str());
    }
    return 0;
}
