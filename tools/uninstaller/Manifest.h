#pragma once

// The manifest: the list of the files that the installation put in place,
// which it keeps beside the uninstaller.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Uninstall {

// The entries of a manifest's text: one path a line, relative to the
// installation folder, "/" between the parts; a line may end in "\r\n".
// Empty lines and lines starting with "#" are not entries. Nothing else is
// judged here: which entries may be removed is isSafeEntry()'s to say.
std::vector<std::string> parseManifest(std::string_view text);

// The largest manifest that is read; an installation lists a handful of
// files.
inline constexpr long long MaxManifestBytes = 1024 * 1024;

// The file is read only when it is a regular file of a sane size, opened
// without following a link and without waiting (a FIFO or a device is never
// read); otherwise problem says what it is instead. A manifest without
// entries is a problem too.
struct Manifest
{
    std::optional<std::vector<std::string>> entries;
    std::string problem;
};
Manifest readManifest(const std::filesystem::path &file);

}  // namespace Uninstall
