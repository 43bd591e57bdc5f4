#include "MenuEntries.h"

#include "SafeAccess.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>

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
        const std::optional<std::string> text = readSmallFile(own, name, kMaxEntryBytes, "a desktop entry", nullptr);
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

}  // namespace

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

}  // namespace Uninstall
