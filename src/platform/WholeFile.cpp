#include "platform/WholeFile.h"

#include "platform/Logging.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Links are followed at most this far, as the kernel does.
constexpr int kMaxLinks = 40;
// The coarsest clock of the file systems a program folder may lie on
// (FAT keeps times to two seconds); finer ones are covered with it.
constexpr qint64 kTimeGrainNs = 2'000'000'000;
constexpr size_t kDigestSeed = 0x6272'6576'6c6f'0001;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QString whatItIs(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("something other than a file");
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

WholeFile::Stamp stampOf(const struct stat &st)
{
    WholeFile::Stamp s;
    s.known = true;
    s.exists = true;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNs = nanoseconds(st.st_mtim);
    s.changedNs = nanoseconds(st.st_ctim);
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = nanoseconds(now) - qMax(s.modifiedNs, s.changedNs);
    // A time ahead of the clock (a file server whose clock runs fast)
    // proves nothing either.
    s.settled = age >= kTimeGrainNs;
    return s;
}

size_t digestOf(QByteArrayView bytes)
{
    // Not cryptographic: it tells the program's own bytes from another
    // program's, at memory speed, which matters for a file of many records.
    return qHash(bytes, kDigestSeed);
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(qMin<qsizetype>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void syncFolder(const QByteArray &folder)
{
    // Some file systems refuse to sync a folder; the file itself is synced
    // already, so that costs only the durability of the new name.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        qCWarning(lcFiles).nospace() << "Cannot open " << shown(folder) << " to sync it: " << systemError(errno);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0)
        qCWarning(lcFiles).nospace() << "Cannot sync the folder " << shown(folder) << ": " << systemError(errno);
    ::close(fd);
}

bool isTemporarySuffix(QByteArrayView tail)
{
    for (const char c : tail) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return tail.size() == 6;
}
}

namespace WholeFile {
Target inspect(const QString &path)
{
    Target target;
    QByteArray current = QFile::encodeName(path);
    target.finalPath = current;
    if (current.isEmpty() || current.contains('\0')) {
        target.kind = Target::Kind::Other;
        target.problem = QStringLiteral("it is not a name a file can have");
        return target;
    }
    struct stat st {};
    for (int links = 0;; ++links) {
        if (::lstat(current.constData(), &st) != 0) {
            const int error = errno;
            if (links == 0 && (error == ENOENT || error == ENOTDIR)) {
                target.kind = Target::Kind::Missing;
                return target;
            }
            target.kind = Target::Kind::Other;
            target.problem = links == 0
                ? QStringLiteral("it cannot be looked at: %1").arg(systemError(error))
                : (error == ENOENT
                       ? QStringLiteral("it is a link to %1, which does not exist").arg(shown(current))
                       : QStringLiteral("it is a link to %1, which cannot be looked at: %2")
                             .arg(shown(current), systemError(error)));
            return target;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (links == kMaxLinks) {
            target.kind = Target::Kind::Other;
            target.problem = QStringLiteral("it is a link that leads through too many links (a loop)");
            return target;
        }
        QByteArray next(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(current.constData(), next.data(), size_t(next.size()));
        if (n < 0 || n >= next.size()) {
            target.kind = Target::Kind::Other;
            target.problem = QStringLiteral("it is a link that cannot be read");
            return target;
        }
        next.truncate(n);
        if (!next.startsWith('/'))
            next = folderOf(current) + '/' + next;
        current = next;
    }
    target.finalPath = current;
    if (S_ISREG(st.st_mode)) {
        target.kind = Target::Kind::Regular;
        return target;
    }
    target.kind = Target::Kind::Other;
    const QByteArray given = QFile::encodeName(path);
    target.problem = current == given
        ? QStringLiteral("it is %1, not a regular file").arg(whatItIs(st.st_mode))
        : QStringLiteral("it is a link to %1, which is %2, not a regular file")
              .arg(shown(current), whatItIs(st.st_mode));
    return target;
}

Stamp Stamp::ofOpenFile(int fd, QByteArrayView bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Stamp();
    Stamp s = stampOf(st);
    s.digest = digestOf(bytes);
    return s;
}

Stamp Stamp::missing()
{
    Stamp s;
    s.known = true;
    s.settled = true;
    return s;
}

Verdict compare(const Stamp &then, const Stamp &now)
{
    if (then.exists != now.exists)
        return Verdict::Changed;
    if (!then.exists)
        return Verdict::Same;
    if (then.device != now.device || then.inode != now.inode || then.size != now.size
        || then.modifiedNs != now.modifiedNs || then.changedNs != now.changedNs)
        return Verdict::Changed;
    return then.settled ? Verdict::Same : Verdict::CompareBytes;
}

Change changeSince(const Stamp &then, const QString &path)
{
    if (!then.known)
        return Change::None;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    Stamp now = Stamp::missing();
    if (::stat(encoded.constData(), &st) == 0) {
        // Only a regular file is compared, or ever read here; anything else
        // is refused by the write that follows.
        if (!S_ISREG(st.st_mode))
            return Change::None;
        now = stampOf(st);
    } else if (errno != ENOENT) {
        return Change::None;  // the write that follows meets the same cause
    }
    switch (compare(then, now)) {
    case Verdict::Same:
        return Change::None;
    case Verdict::Changed:
        return now.exists ? Change::Changed : Change::Removed;
    case Verdict::CompareBytes:
        break;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Change::Changed;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Change::Changed;
    return bytes.size() == then.size && digestOf(bytes) == then.digest ? Change::None : Change::Changed;
}

bool write(const QString &path, const QByteArray &bytes, QString *why, Stamp *written)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const Target target = inspect(path);
    if (target.kind == Target::Kind::Other)
        return fail(target.problem);

    const QByteArray finalPath = target.finalPath;
    struct stat existing {};
    const bool exists = target.kind == Target::Kind::Regular && ::stat(finalPath.constData(), &existing) == 0
        && S_ISREG(existing.st_mode);

    QByteArray temporary = finalPath + TemporaryMark + "XXXXXX";
    // Created readable and writable by the owner alone.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(systemError(error));
    };
    if (exists) {
        // The mode the user gave the file stays; so does its owner, where
        // the program may keep it (a file of another user saved by root).
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            return abandon(errno);
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // Not allowed: the file becomes the program's user's, as any
            // new file would.
            qCWarning(lcFiles).nospace()
                << "Cannot keep the owner of " << shown(finalPath) << ": " << systemError(errno);
        }
    }
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::rename(temporary.constData(), finalPath.constData()) != 0)
        return abandon(errno);
    if (written)
        *written = Stamp::ofOpenFile(fd, bytes);
    if (::close(fd) != 0) {
        // The bytes were synced before the rename; a late error here still
        // says the file cannot be trusted.
        return fail(systemError(errno));
    }
    syncFolder(folderOf(finalPath));
    return true;
}

int removeLeftovers(const QString &folder, const QRegularExpression &names)
{
    const QByteArray encodedFolder = QFile::encodeName(folder);
    DIR *dir = ::opendir(encodedFolder.constData());
    if (!dir)
        return 0;
    const QRegularExpression whole(QRegularExpression::anchoredPattern(names.pattern()), names.patternOptions());
    const QByteArrayView mark(TemporaryMark);
    const qsizetype tailSize = mark.size() + 6;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() <= tailSize || !name.sliced(name.size() - tailSize).startsWith(mark)
            || !isTemporarySuffix(name.sliced(name.size() - 6)))
            continue;
        const QString target = QFile::decodeName(name.left(name.size() - tailSize));
        if (!whole.match(target).hasMatch())
            continue;
        const QByteArray full = encodedFolder + '/' + name;
        struct stat st {};
        if (::lstat(full.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.constData()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int removeLeftoversOf(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const auto exactly = [](const QByteArray &name) {
        return QRegularExpression(QRegularExpression::escape(QFile::decodeName(name)));
    };
    int removed = removeLeftovers(QFile::decodeName(folderOf(encoded)), exactly(nameOf(encoded)));
    const Target target = inspect(path);
    if (target.finalPath != encoded)
        removed += removeLeftovers(QFile::decodeName(folderOf(target.finalPath)), exactly(nameOf(target.finalPath)));
    return removed;
}
}
