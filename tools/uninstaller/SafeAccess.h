#pragma once

// The uninstaller's ways into folders and files: every folder is opened
// without following a link, every file read is a small regular file opened
// without following a link and without waiting, so that neither a link
// swapped in nor a pipe put in a file's place can lead it astray.

#include <dirent.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Uninstall {

// An open file descriptor that closes itself.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    Fd(Fd &&other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

struct DirCloser
{
    void operator()(DIR *d) const;
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// The system's words for an errno value.
std::string reason(int error);

// Opens a folder below dir, never through a link.
Fd openFolder(int dir, const std::string &name);

// A listing of the folder dir, which stays open itself.
Dir openListing(int dir);

// How many names all listings of one look at a tree may hold together.
inline constexpr std::size_t MaxVisited = 20000;

// The names in a folder, sorted, without "." and ".."; visited counts the
// names seen, and no name is taken beyond MaxVisited.
std::vector<std::string> namesIn(DIR *d, std::size_t &visited);

// A regular file below dir of at most maxBytes, read whole, never through
// a link, never waiting. Otherwise problem (when given) says what the file
// is instead; purpose names what such a file would be ("a list of
// installed files") for the one that is too large.
std::optional<std::string> readSmallFile(int dir, const std::string &name, long long maxBytes,
                                         const char *purpose, std::string *problem);

}  // namespace Uninstall
