#include "platform/FileExists.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Open for reading and close at once. Only "not found" means no file;
// any other failure (no right to read, a part of the path that is not a
// folder, …) still says that something of that name is there.
bool openAndClose(const QByteArray &encoded)
{
    if (encoded.contains('\0'))
        return false;  // such a name can name no file at all
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != ENOENT;
}
}

bool FileExists(QString path)
{
    if (path.endsWith(QChar(u'\0')))
        path.chop(1);

    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty())
        return false;
    if (encoded.contains('\0'))
        return openAndClose(encoded);

    struct stat st
    {
    };
    if (::stat(encoded.constData(), &st) == 0)
        return S_ISREG(st.st_mode);

    switch (errno) {
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        // The lookup refused the name itself.
        return openAndClose(encoded);
    default:
        return false;
    }
}
