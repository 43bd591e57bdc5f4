/*
 * Reads the list of installed files and splits it into entries. readManifest() opens the folder,
 * reads the file by its name within that folder and hands the text to parseManifest(); the result
 * holds either entries or a problem, not both.
 */
#include "Manifest.h"

#include "SafeAccess.h"

#include <cerrno>

#include <fcntl.h>

namespace fs = std::filesystem;

namespace Uninstall {

std::vector<std::string> parseManifest(std::string_view text)
{
    std::vector<std::string> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no line feed: without one the rest becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Cut before the test for an empty line, so that a bare "\r\n" gives no entry.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        entries.emplace_back(line);
    }
    return entries;
}

Manifest readManifest(const fs::path &file)
{
    Manifest manifest;
    // A bare file name has an empty parent, which open() would refuse.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string problem;
    const std::optional<std::string> text = dir.valid()
        ? readSmallFile(dir.get(), file.filename().string(), MaxManifestBytes, "a list of installed files",
                        &problem)
        : std::nullopt;
    if (!dir.valid())
        problem = reason(errno);
    if (!text) {
        manifest.problem = problem;
        return manifest;
    }
    std::vector<std::string> entries = parseManifest(*text);
    if (entries.empty())
        manifest.problem = "lists no files";
    else
        manifest.entries = std::move(entries);
    return manifest;
}

}  // namespace Uninstall
