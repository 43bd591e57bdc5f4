#include "platform/WholeFile.h"

#include "platform/Logging.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {
// Links are followed at most this far, as the kernel does.
constexpr int kMaxLinks = 40;
// The coarsest clock of the file systems a program folder may lie on
// (FAT keeps times to two seconds); finer ones are covered with it.
constexpr qint64 kTimeGrainNs = 2'000'000'000;
constexpr size_t kDigestSeed = 0x6272'6576'6c6f'0001;
// A file another program keeps replacing is looked at this often before a
// write gives up.
constexpr int kMaxAttempts = 20;
// Where files cannot be swapped, a write keeps at most this many versions
// of a file another program keeps replacing, then gives up: nothing of
// that program's is lost, and the write is refused instead of filling the
// folder with copies.
constexpr int kMaxKeptPerWrite = 2;
// A file that is removed or replaced between the look at it and its open
// is looked at afresh this often.
constexpr int kMaxOpenAttempts = 3;

std::atomic<bool> g_toldNoExchange{false};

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

// The system's coarse clock, which the local file systems stamp a file's
// times with when it changes.
qint64 coarseClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

// Whether the file system of the open file gives a file that changes the
// time of the system's coarse clock at that change, to the nanosecond: the
// local file systems a program folder lies on. Network file systems take
// the server's clock, FAT keeps two seconds, and a file system seen through
// another (FUSE, an overlay) may keep its own; none of them are counted on.
bool timesFollowTheClock(int fd)
{
    struct statfs fs
    {
    };
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case TMPFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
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
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = nanoseconds(now) - qMax(s.modifiedNs, s.changedNs);
    // A time ahead of the clock (a file server whose clock runs fast)
    // proves nothing either.
    s.settled = age >= kTimeGrainNs;
    return s;
}
}

// Named in the header, where an Output takes one.
namespace WholeFile {
// Not cryptographic: it tells the program's own bytes from another
// program's, at memory speed, which matters for a file of many records. It
// goes a block at a time, so that a file read or written a buffer at a
// time gives what the same bytes in one buffer give.
class Digest
{
public:
    void add(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            if (m_filled == 0 && bytes.size() >= kBlock) {
                m_value = qHash(bytes.first(kBlock), m_value);
                bytes = bytes.sliced(kBlock);
                continue;
            }
            const qsizetype n = qMin(kBlock - m_filled, bytes.size());
            std::memcpy(m_block + m_filled, bytes.data(), size_t(n));
            m_filled += n;
            bytes = bytes.sliced(n);
            if (m_filled == kBlock) {
                m_value = qHash(QByteArrayView(m_block, kBlock), m_value);
                m_filled = 0;
            }
        }
    }

    size_t value() const { return m_filled == 0 ? m_value : qHash(QByteArrayView(m_block, m_filled), m_value); }

private:
    static constexpr qsizetype kBlock = 16 * 1024;
    char m_block[kBlock];
    qsizetype m_filled = 0;
    size_t m_value = kDigestSeed;
};
}

namespace {
size_t digestOf(QByteArrayView bytes)
{
    WholeFile::Digest digest;
    digest.add(bytes);
    return digest.value();
}

// Writes every byte of data, going on after a partial write.
bool writeWhole(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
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

// Reads up to `size` bytes of the open file from its start, in one buffer
// of that size; fewer where the file ends earlier.
bool readUpTo(int fd, qint64 size, QByteArray *out)
{
    QByteArray bytes(qsizetype(qMax<qint64>(size, 0)), Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(qsizetype(got));
    *out = std::move(bytes);
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the bytes of the open file `fd` are others than those the
// digest of `expected` was taken of. Read a block at a time into the
// digest, no copy of the file made, and never more than one byte beyond
// the expected size, which tells already.
bool bytesDiffer(const WholeFile::Stamp &expected, int fd)
{
    if (fd < 0)
        return true;
    WholeFile::Digest digest;
    char buffer[64 * 1024];
    const qint64 limit = expected.size + 1;
    qint64 size = 0;
    while (size < limit) {
        const ssize_t n =
            ::pread(fd, buffer, size_t(qMin<qint64>(qint64(sizeof buffer), limit - size)), off_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (n == 0)
            break;
        digest.add(QByteArrayView(buffer, n));
        size += n;
    }
    return size != expected.size || digest.value() != expected.digest;
}

// Whether the file `st` (open as `fd`, or -1) is another than the one
// `expected` describes. `changedNs`, when given, stands for the file's
// change time: the program itself has just moved the file (a swap), which
// the file system marks in that time, and it is the time the file had just
// before, or the expected one where that is not known.
bool differs(const WholeFile::Stamp &expected, const struct stat *st, int fd,
             std::optional<qint64> changedNs = std::nullopt)
{
    if (!expected.known)
        return false;
    if (!st)
        return expected.exists;
    if (!S_ISREG(st->st_mode))
        return true;
    WholeFile::Stamp now = stampOf(*st);
    if (changedNs)
        now.changedNs = *changedNs;
    switch (WholeFile::compare(expected, now)) {
    case WholeFile::Verdict::Same:
        return false;
    case WholeFile::Verdict::Changed:
        return true;
    case WholeFile::Verdict::CompareBytes:
        break;
    }
    return bytesDiffer(expected, fd);
}

// The regular file at the end of a path's links, opened as it was looked
// at, or why it was not.
struct Opened
{
    WholeFile::Target::Kind kind = WholeFile::Target::Kind::Missing;
    int fd = -1;  // for Regular; -1 where it could not be opened (problem says why)
    struct stat st
    {
    };
    QString problem;
};

// Looks at `path` and opens the regular file its links end at. The open
// follows no link and waits for no pipe, and what it opened is looked at
// again: a pipe, a device or a link put in the file's place in between is
// never read as the file (a pipe would block the program, a device such as
// /dev/zero give bytes without end). A file removed or replaced in between
// is looked at afresh.
Opened openChecked(const QString &path, const WholeFile::Moments *moments)
{
    Opened o;
    for (int attempt = 1;; ++attempt) {
        const WholeFile::Target target = WholeFile::inspect(path);
        o.kind = target.kind;
        o.problem = target.problem;
        if (target.kind != WholeFile::Target::Kind::Regular)
            return o;
        if (moments)
            moments->opening(target.finalPath);
        o.fd = ::open(target.finalPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (o.fd >= 0) {
            if (::fstat(o.fd, &o.st) == 0 && S_ISREG(o.st.st_mode))
                return o;
            ::close(o.fd);
            o.fd = -1;
        } else if (errno != ENOENT && errno != ELOOP) {
            o.problem = systemError(errno);
            return o;
        }
        if (attempt == kMaxOpenAttempts) {
            o.kind = WholeFile::Target::Kind::Other;
            o.problem = QStringLiteral("it is replaced again and again while it is opened");
            return o;
        }
    }
}

QByteArray keptName(const QByteArray &fileName, QByteArrayView word, const QByteArray &when, int number)
{
    QByteArray name = fileName + '.' + word.toByteArray() + '-' + when;
    if (number > 1)
        name += '-' + QByteArray::number(number);
    return name;
}

QByteArray timeForNames()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
}

// Gives the file at `name` in `dirFd` a kept copy's name beside
// `fileName`, never over an existing one. Returns that name, or empty.
QByteArray keepUnderCopyName(int dirFd, const QByteArray &name, const QByteArray &fileName, int *error)
{
    const QByteArray when = timeForNames();
    for (int number = 1; number < 10000; ++number) {
        const QByteArray kept = keptName(fileName, WholeFile::ChangedWord, when, number);
        if (::renameat2(dirFd, name.constData(), dirFd, kept.constData(), RENAME_NOREPLACE) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS) {
            *error = errno;
            return QByteArray();
        }
        // No renaming without replacing here: a name nothing stands at.
        struct stat st
        {
        };
        if (::fstatat(dirFd, kept.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (::renameat(dirFd, name.constData(), dirFd, kept.constData()) == 0)
            return kept;
        *error = errno;
        return QByteArray();
    }
    *error = EEXIST;
    return QByteArray();
}

QString notWrittenOver()
{
    return QStringLiteral("another program has changed the file since Brevlo last read or wrote it, and no "
                          "copy of it could be kept, so it is not written over");
}

QString keepsReplacing()
{
    return QStringLiteral("another program keeps replacing the file");
}

// Puts the synced file `own` (open as `fd`) in the place of `target`, both
// named in the folder `dirFd`, by swapping the two; what was swapped out
// comes out under `own`, a name that says it is a whole file, and is kept
// when it differs from the expected file, else removed. Returns 0, an
// errno, or -1 when the file system cannot swap files.
int exchangeInPlace(int dirFd, const QByteArray &folder, const QByteArray &own, const QByteArray &target, int fd,
                    WholeFile::Replacement *replacement, QString *problem, const WholeFile::Moments *moments)
{
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // The swap sets the change time of the file it swaps out, which is
        // the one sign of a change that put the modification time back
        // (an editor writing in place and keeping the time): it is taken
        // just before.
        struct stat before
        {
        };
        const bool seenBefore = ::fstatat(dirFd, target.constData(), &before, AT_SYMLINK_NOFOLLOW) == 0;
        if (::renameat2(dirFd, own.constData(), dirFd, target.constData(), RENAME_EXCHANGE) != 0) {
            if (errno == EINVAL || errno == ENOSYS)
                return -1;
            if (errno != ENOENT)
                return errno;
            // Nothing to swap with: the file is put in place unless one
            // comes there meanwhile, which is then swapped out.
            if (::renameat2(dirFd, own.constData(), dirFd, target.constData(), RENAME_NOREPLACE) == 0)
                return 0;
            if (errno == EEXIST)
                continue;
            return errno == EINVAL || errno == ENOSYS ? -1 : errno;
        }
        if (moments)
            moments->swapped();
        // The name `own` now holds what stood in the place.
        const WholeFile::Stamp expected = replacement ? replacement->expected : WholeFile::Stamp();
        const int outFd =
            ::openat(dirFd, own.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat out
        {
        };
        const bool there = outFd >= 0 ? ::fstat(outFd, &out) == 0
                                      : ::fstatat(dirFd, own.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0;
        // When what came out is not the file looked at before, something
        // came in its place in between, and its change time is not known.
        const bool sameAsBefore = seenBefore && before.st_dev == out.st_dev && before.st_ino == out.st_ino;
        const qint64 changedNs = sameAsBefore ? nanoseconds(before.st_ctim) : expected.changedNs;
        const bool keep = there && differs(expected, &out, S_ISREG(out.st_mode) ? outFd : -1, changedNs);
        if (outFd >= 0)
            ::close(outFd);
        if (!keep) {
            ::unlinkat(dirFd, own.constData(), 0);
            return 0;
        }
        int error = 0;
        const QByteArray kept = keepUnderCopyName(dirFd, own, target, &error);
        if (!kept.isEmpty()) {
            // Like every copy the program keeps, it holds records: the
            // owner's alone, whatever the other program made it.
            if (S_ISREG(out.st_mode))
                ::fchmodat(dirFd, kept.constData(), out.st_mode & 0600, 0);
            replacement->keptAs.append(shown(folder + '/' + kept));
            return 0;
        }
        // It cannot be kept: it goes back into its place, and the program's
        // own file, back at its own name, goes.
        qCWarning(lcFiles) << "A file changed by another program could not be kept:" << systemError(error);
        if (::renameat2(dirFd, own.constData(), dirFd, target.constData(), RENAME_EXCHANGE) == 0) {
            struct stat mine
            {
            }, back{};
            if (::fstat(fd, &mine) == 0 && ::fstatat(dirFd, own.constData(), &back, AT_SYMLINK_NOFOLLOW) == 0
                && mine.st_dev == back.st_dev && mine.st_ino == back.st_ino)
                ::unlinkat(dirFd, own.constData(), 0);
        }
        *problem = notWrittenOver();
        return EAGAIN;
    }
    *problem = keepsReplacing();
    return EAGAIN;
}

// The same where files cannot be swapped: the file in the place is looked
// at, and kept when it differs, just before the file `own` is renamed over
// it; a file that came in its place meanwhile is looked at again. Only what
// another program writes between that last look and the rename, a few
// microseconds, can be lost. A program that keeps replacing the file makes
// the write give up after a few copies.
int renameInPlace(int dirFd, const QByteArray &folder, const QByteArray &own, const QByteArray &target,
                  WholeFile::Replacement *replacement, QString *problem, const WholeFile::Moments *moments)
{
    if (!g_toldNoExchange.exchange(true))
        qCWarning(lcFiles)
            << "The file system of" << shown(folder)
            << "cannot swap two files in one step; files are compared just before they are replaced";
    if (replacement)
        replacement->exchanged = false;
    int kept = 0;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int inPlace =
            ::openat(dirFd, target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat seen
        {
        };
        const bool there = inPlace >= 0 && ::fstat(inPlace, &seen) == 0;
        if (inPlace < 0 && errno != ENOENT)
            return errno;
        // A file removed meanwhile holds nothing to keep, nor does
        // anything that is no regular file.
        if (replacement && there && S_ISREG(seen.st_mode) && differs(replacement->expected, &seen, inPlace)) {
            if (kept == kMaxKeptPerWrite) {
                ::close(inPlace);
                *problem = keepsReplacing();
                return EAGAIN;
            }
            QByteArray bytes;
            if (!readUpTo(inPlace, seen.st_size, &bytes)) {
                const int error = errno;
                ::close(inPlace);
                *problem = notWrittenOver();
                return error;
            }
            const QString copy = WholeFile::keptCopyPath(shown(folder + '/' + target), WholeFile::ChangedWord);
            if (!WholeFile::write(copy, bytes, nullptr, nullptr, nullptr, moments)) {
                ::close(inPlace);
                *problem = notWrittenOver();
                return EAGAIN;
            }
            ++kept;
            replacement->keptAs.append(copy);
            replacement->expected = stampOf(seen);
            if (!replacement->expected.settled)
                replacement->expected.digest = digestOf(bytes);
        }
        // Nothing may have come in its place since it was looked at.
        struct stat now
        {
        };
        const bool stillThere = ::fstatat(dirFd, target.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        const bool unchanged = there ? stillThere && sameFile(seen, now) : !stillThere && errno == ENOENT;
        if (inPlace >= 0)
            ::close(inPlace);
        if (!unchanged)
            continue;
        return ::renameat(dirFd, own.constData(), dirFd, target.constData()) == 0 ? 0 : errno;
    }
    *problem = keepsReplacing();
    return EAGAIN;
}

// The stamp of the file just written, its bytes taken by `digest`, and put
// in its place.
// Its times tell any later change apart without its bytes (the stamp is
// settled) where the file system gives a file that changes the coarse
// clock's time, to the nanosecond, and that clock has moved on past both
// of the file's times: past its modification time when the last byte had
// been written (a write by another program since would have moved that
// time to the clock's or later), and past its change time, which the swap
// set, before the file is looked at. A change made after that has later
// times, even one that puts the modification time back, which still moves
// the change time. Otherwise (a file written within one tick of the
// clock) it keeps a digest of its bytes, as any file less than the
// coarsest grain old does.
WholeFile::Stamp writtenStamp(int fd, const WholeFile::Digest &digest, qint64 clockAfterWriting)
{
    const qint64 clockBeforeLooking = coarseClockNs();
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return WholeFile::Stamp();
    WholeFile::Stamp s = stampOf(st);
    if (s.settled)
        return s;
    // A time of whole seconds is one that a file system of coarser grain
    // gave (ext4 with small inodes keeps seconds).
    const bool timesTell = st.st_mtim.tv_nsec != 0 && st.st_ctim.tv_nsec != 0 && clockAfterWriting > s.modifiedNs
        && timesFollowTheClock(fd);
    if (timesTell && clockBeforeLooking > s.changedNs)
        s.settled = true;
    else
        s.digest = digest.value();
    return s;
}

bool isTemporarySuffix(QByteArrayView tail)
{
    for (const char c : tail) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return tail.size() == 6;
}

// The files in `folder` named after a file whose name matches `names`
// whole, `mark` and six letters or digits; each given with the name of the
// file it belongs to.
QList<QPair<QByteArray, QByteArray>> markedFiles(const QByteArray &folder, const QRegularExpression &names,
                                                 QByteArrayView mark)
{
    QList<QPair<QByteArray, QByteArray>> found;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return found;
    const QRegularExpression whole(QRegularExpression::anchoredPattern(names.pattern()), names.patternOptions());
    const qsizetype tailSize = mark.size() + 6;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.size() <= tailSize || !name.sliced(name.size() - tailSize).startsWith(mark)
            || !isTemporarySuffix(name.sliced(name.size() - 6)))
            continue;
        const QByteArray file = name.left(name.size() - tailSize);
        if (whole.match(QFile::decodeName(file)).hasMatch())
            found.append({name, file});
    }
    ::closedir(dir);
    return found;
}

QRegularExpression exactly(const QByteArray &name)
{
    return QRegularExpression(QRegularExpression::escape(QFile::decodeName(name)));
}
}

namespace WholeFile {
Moments::~Moments() = default;

bool Moments::mayExchange() const
{
    return true;
}

void Moments::opening(const QByteArray &) const { }

void Moments::swapped() const { }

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
    struct stat st
    {
    };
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
    target.problem = current == given ? QStringLiteral("it is %1, not a regular file").arg(whatItIs(st.st_mode))
                                      : QStringLiteral("it is a link to %1, which is %2, not a regular file")
                                            .arg(shown(current), whatItIs(st.st_mode));
    return target;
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

Contents read(const QString &path, qint64 limit, const Moments *moments)
{
    Contents c;
    const Opened o = openChecked(path, moments);
    switch (o.kind) {
    case Target::Kind::Missing:
        c.stamp = Stamp::missing();
        return c;
    case Target::Kind::Other:
        c.outcome = Contents::Outcome::NotAFile;
        c.problem = o.problem;
        return c;
    case Target::Kind::Regular:
        break;
    }
    c.outcome = Contents::Outcome::Unreadable;
    if (o.fd < 0) {
        c.problem = o.problem;
        return c;
    }
    // No more than the file held when it was looked at: a file that grows
    // meanwhile is read as it was, and its stamp tells that it changed.
    const qint64 size = limit >= 0 ? qMin<qint64>(o.st.st_size, limit) : qint64(o.st.st_size);
    // One byte more is asked for, which a file that refuses to be read
    // refuses even where the system gives it no size (/proc).
    char beyond = 0;
    ssize_t probed = 0;
    const bool readWhole = readUpTo(o.fd, size, &c.bytes)
        && ((probed = ::pread(o.fd, &beyond, 1, off_t(c.bytes.size()))) >= 0 || errno == EINTR);
    if (!readWhole) {
        c.problem = systemError(errno);
        c.bytes.clear();
        ::close(o.fd);
        return c;
    }
    ::close(o.fd);
    c.outcome = Contents::Outcome::Read;
    c.whole = c.bytes.size() == o.st.st_size && probed == 0;
    c.stamp = stampOf(o.st);
    if (!c.stamp.settled)
        c.stamp.digest = digestOf(c.bytes);
    return c;
}

bool unchanged(const Stamp &then, const Contents &now)
{
    if (now.outcome != Contents::Outcome::Read && now.outcome != Contents::Outcome::Missing)
        return false;
    switch (compare(then, now.stamp)) {
    case Verdict::Same:
        return true;
    case Verdict::Changed:
        return false;
    case Verdict::CompareBytes:
        break;
    }
    return now.whole && now.bytes.size() == then.size && digestOf(now.bytes) == then.digest;
}

Change changeSince(const Stamp &then, const QString &path, const Moments *moments)
{
    if (!then.known)
        return Change::None;
    const Opened o = openChecked(path, moments);
    // Only a regular file is compared, or ever read here; anything else is
    // refused by the write that follows, which meets any other cause too.
    if (o.kind == Target::Kind::Other || (o.kind == Target::Kind::Regular && o.fd < 0))
        return Change::None;
    const Stamp now = o.kind == Target::Kind::Missing ? Stamp::missing() : stampOf(o.st);
    Change change = Change::None;
    switch (compare(then, now)) {
    case Verdict::Same:
        break;
    case Verdict::Changed:
        change = now.exists ? Change::Changed : Change::Removed;
        break;
    case Verdict::CompareBytes:
        // Read through the digest, so that no copy of the file is made.
        change = bytesDiffer(then, o.fd) ? Change::Changed : Change::None;
        break;
    }
    if (o.fd >= 0)
        ::close(o.fd);
    return change;
}

// A buffer of this size holds a small file whole and takes a large one in
// a few hundred writes, while its pages stay few and in the cache.
constexpr qsizetype kOutputBuffer = 1024 * 1024;

Output::Output(int fd, Digest *digest)
    : m_fd(fd)
    , m_digest(digest)
    , m_buffer(new char[kOutputBuffer])
    , m_next(m_buffer.get())
    , m_end(m_buffer.get() + kOutputBuffer)
{
}

Output::~Output() = default;

void Output::addThroughFullBuffers(QByteArrayView bytes)
{
    for (;;) {
        const qsizetype n = qMin(bytes.size(), qsizetype(m_end - m_next));
        std::memcpy(m_next, bytes.data(), size_t(n));
        m_next += n;
        bytes = bytes.sliced(n);
        if (bytes.isEmpty())
            return;
        flush();
    }
}

void Output::flush()
{
    const QByteArrayView filled(m_buffer.get(), m_next - m_buffer.get());
    m_next = m_buffer.get();
    if (m_error != 0)
        return;
    if (m_digest)
        m_digest->add(filled);
    if (!writeWhole(m_fd, filled.data(), filled.size()))
        m_error = errno;
}

bool Output::finish()
{
    flush();
    errno = m_error;
    return m_error == 0;
}

bool write(const QString &path, const QByteArray &bytes, QString *why, Stamp *written, Replacement *replacement,
           const Moments *moments)
{
    return write(
        path, [&bytes](Output &out) { out.add(bytes); }, why, written, replacement, moments);
}

bool write(const QString &path, const Source &source, QString *why, Stamp *written, Replacement *replacement,
           const Moments *moments)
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
    struct stat existing
    {
    };
    const bool exists = target.kind == Target::Kind::Regular && ::stat(finalPath.constData(), &existing) == 0
        && S_ISREG(existing.st_mode);

    QByteArray temporary = finalPath + TemporaryMark + "XXXXXX";
    // Created readable and writable by the owner alone.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    const QByteArray folder = folderOf(finalPath);
    const QByteArray temporaryName = nameOf(temporary);
    const QByteArray targetName = nameOf(finalPath);
    // Where the program's own file is named while it is being put in place.
    QByteArray own = temporaryName;
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink((folder + '/' + own).constData());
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
    // The stamp of the file as written needs a digest of its bytes unless
    // its times tell a later change; it is taken as they go out.
    Digest digest;
    {
        Output out(fd, written ? &digest : nullptr);
        source(out);
        if (!out.finish() || ::fsync(fd) != 0)
            return abandon(errno);
    }
    // Every byte is written: whatever changes the file from now on is given
    // this time or a later one.
    const qint64 clockAfterWriting = coarseClockNs();
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return abandon(errno);
    QString problem;
    int placed = -1;
    if (!moments || moments->mayExchange()) {
        // Whole and synced, the file is named so before it is swapped in:
        // what comes out under that name may be another program's file,
        // which a later start keeps where it removes unfinished writes.
        const QByteArray swapName = targetName + SwapMark + temporaryName.right(6);
        if (::renameat2(dirFd, temporaryName.constData(), dirFd, swapName.constData(), RENAME_NOREPLACE) == 0) {
            own = swapName;
            placed = exchangeInPlace(dirFd, folder, own, targetName, fd, replacement, &problem, moments);
            // Nothing was swapped: the file goes back to the name of a
            // write not yet done.
            if (placed < 0
                && ::renameat2(dirFd, own.constData(), dirFd, temporaryName.constData(), RENAME_NOREPLACE) == 0)
                own = temporaryName;
        } else if (errno != EINVAL && errno != ENOSYS && errno != EEXIST) {
            const int error = errno;
            ::close(dirFd);
            return abandon(error);
        }
    }
    if (placed < 0)
        placed = renameInPlace(dirFd, folder, own, targetName, replacement, &problem, moments);
    if (placed != 0) {
        if (problem.isEmpty()) {
            ::close(dirFd);
            return abandon(placed);
        }
        // The program's own name may hold another program's file by now,
        // which stays; only the program's own file goes.
        struct stat mine
        {
        }, atName{};
        if (::fstat(fd, &mine) == 0 && ::fstatat(dirFd, own.constData(), &atName, AT_SYMLINK_NOFOLLOW) == 0
            && mine.st_dev == atName.st_dev && mine.st_ino == atName.st_ino)
            ::unlinkat(dirFd, own.constData(), 0);
        ::close(dirFd);
        ::close(fd);
        return fail(problem);
    }
    ::close(dirFd);
    syncFolder(folder);
    if (written)
        *written = writtenStamp(fd, digest, clockAfterWriting);
    if (::close(fd) != 0) {
        // The bytes were synced before the rename; a late error here still
        // says the file cannot be trusted.
        return fail(systemError(errno));
    }
    qCDebug(lcFiles) << "Wrote" << shown(finalPath);
    return true;
}

QString keptCopyPath(const QString &path, const QString &word)
{
    const QByteArray encoded = QFile::encodeName(path);
    const QByteArray folder = folderOf(encoded);
    const QByteArray name = nameOf(encoded);
    const QByteArray when = timeForNames();
    for (int number = 1;; ++number) {
        const QByteArray candidate = folder + '/' + keptName(name, word.toUtf8(), when, number);
        struct stat st
        {
        };
        if (::lstat(candidate.constData(), &st) != 0 && errno == ENOENT)
            return shown(candidate);
    }
}

QRegularExpression keptCopyNames(const QString &fileName)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(fileName)
        + QStringLiteral("\\.(%1|%2|%3)-[0-9]{8}-[0-9]{6}(-[0-9]+)?")
              .arg(QLatin1StringView(ChangedWord), QLatin1StringView(DamagedWord),
                   QLatin1StringView(BrevloWord))));
}

int removeLeftovers(const QString &folder, const QRegularExpression &names)
{
    const QByteArray encodedFolder = QFile::encodeName(folder);
    int removed = 0;
    for (const auto &[name, file] : markedFiles(encodedFolder, names, QByteArrayView(TemporaryMark))) {
        const QByteArray full = encodedFolder + '/' + name;
        struct stat st
        {
        };
        if (::lstat(full.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(full.constData()) == 0)
            ++removed;
    }
    return removed;
}

int removeLeftoversOf(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    int removed = removeLeftovers(QFile::decodeName(folderOf(encoded)), exactly(nameOf(encoded)));
    const Target target = inspect(path);
    if (target.finalPath != encoded)
        removed +=
            removeLeftovers(QFile::decodeName(folderOf(target.finalPath)), exactly(nameOf(target.finalPath)));
    return removed;
}

QStringList keepInterruptedSwaps(const QString &folder, const QRegularExpression &names,
                                 const QString &keptBeside)
{
    const QByteArray encodedFolder = QFile::encodeName(folder);
    QStringList kept;
    const int dirFd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return kept;
    const QByteArray besideName = nameOf(QFile::encodeName(keptBeside));
    for (const auto &[name, file] : markedFiles(encodedFolder, names, QByteArrayView(SwapMark))) {
        const int fd =
            ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st
        {
        };
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        QByteArray left;
        const bool readBack = readUpTo(fd, st.st_size, &left);
        ::close(fd);
        // Nothing stands at the file's name: the write was putting a new
        // file there, and is finished now.
        if (::renameat2(dirFd, name.constData(), dirFd, file.constData(), RENAME_NOREPLACE) == 0)
            continue;
        // The same bytes as the file holds: nothing of anyone's is in it.
        const Contents there = read(QFile::decodeName(encodedFolder + '/' + file));
        if (readBack && there.outcome == Contents::Outcome::Read && there.whole && there.bytes == left) {
            ::unlinkat(dirFd, name.constData(), 0);
            continue;
        }
        int error = 0;
        const QByteArray copy = keepUnderCopyName(dirFd, name, besideName, &error);
        if (copy.isEmpty()) {
            qCWarning(lcFiles).nospace() << "Cannot keep " << shown(encodedFolder + '/' + name)
                                         << ", which an interrupted save left: " << systemError(error);
            continue;
        }
        ::fchmodat(dirFd, copy.constData(), st.st_mode & 0600, 0);
        kept.append(shown(encodedFolder + '/' + copy));
    }
    ::close(dirFd);
    return kept;
}

QStringList keepInterruptedSwapsOf(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    QStringList kept = keepInterruptedSwaps(QFile::decodeName(folderOf(encoded)), exactly(nameOf(encoded)), path);
    const Target target = inspect(path);
    if (target.finalPath != encoded)
        kept += keepInterruptedSwaps(QFile::decodeName(folderOf(target.finalPath)),
                                     exactly(nameOf(target.finalPath)), shown(target.finalPath));
    return kept;
}
}
