/*
 * Opens folders and files relative to an already open folder descriptor and reports failure
 * through the return value rather than by throwing. Callers walk down with openFolder, list a
 * level with openListing and namesIn, and read single files with readSmallFile. Descriptors are
 * owned by Fd or Dir, so early returns leak nothing.
 */
#include "SafeAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Uninstall {

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void DirCloser::operator()(DIR *d) const
{
    ::closedir(d);
}

std::string reason(int error)
{
    return std::strerror(error);
}

Fd openFolder(int dir, const std::string &name)
{
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Dir openListing(int dir)
{
    // Opening "." gives the listing a descriptor of its own, since closedir will close whatever
    // fdopendir was given.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Dir();
    DIR *d = ::fdopendir(fd);
    // fdopendir takes the descriptor over only when it succeeds.
    if (!d)
        ::close(fd);
    return Dir(d);
}

std::vector<std::string> namesIn(DIR *d, std::size_t &visited)
{
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Counting goes on past the limit: with visited at 19999, the next name is taken and the
        // one after only raises it to 20001, which shows the caller that names were left out.
        if (name != "." && name != ".." && ++visited <= MaxVisited)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> readSmallFile(int dir, const std::string &name, long long maxBytes,
                                         const char *purpose, std::string *problem)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would hang before the type check below
    // is reached.
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        if (problem)
            *problem = errno == ELOOP ? "is a link, not a file" : reason(errno);
        return std::nullopt;
    }
    // Asking the descriptor, not the name, ties the checks to the very file that is read.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        if (problem)
            *problem = reason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (problem)
            *problem = S_ISFIFO(st.st_mode)                  ? "is a pipe, not a file"
                : S_ISDIR(st.st_mode)                        ? "is a folder, not a file"
                : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a file"
                                                             : "is not a regular file";
        return std::nullopt;
    }
    if (st.st_size > maxBytes) {
        if (problem)
            *problem =
                std::string("is far too large for ") + purpose + " (" + std::to_string(st.st_size) + " bytes)";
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
        // The size checked above can be outdated by now, so the limit is applied again after each
        // chunk.
        if (text.size() > std::size_t(maxBytes)) {
            if (problem)
                *problem = "grows while it is read";
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace Uninstall
