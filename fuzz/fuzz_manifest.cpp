// The uninstaller's manifest, whatever it holds: the entries are its lines
// (a CR before the LF dropped, empty and "#" lines skipped), and no entry
// the uninstaller would remove leaves the installation folder or names a
// file of the user's: the records, the window settings, a copy the program
// kept of either, or a save's temporary file.
#include "FuzzCheck.h"
#include "Manifest.h"
#include "Removal.h"

#include <cstdint>
#include <regex>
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

bool namesAUsersFile(const std::string &entry)
{
    static const std::regex users(
        "(list\\.dat|QZ\\.ini)"
        "(\\.(changed|damaged|brevlo)-[0-9]{8}-[0-9]{6}(-[0-9]+)?|\\.brevlo-save-[A-Za-z0-9]{6})?");
    const std::size_t slash = entry.rfind('/');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    return std::regex_match(name, users);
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
