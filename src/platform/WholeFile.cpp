#include "platform/WholeFile.h"

#include "platform/Logging.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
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
// write that cannot swap files gives up.
constexpr int kMaxAttempts = 20;

std::atomic<bool> g_forgoExchange{false};
std::atomic<bool> g_toldNoExchange{false};

// A file swapped out and let go holds its pages and blocks until its last
// descriptor closes, and freeing them takes the system milliseconds for a
// file of many megabytes (8-10 ms for 67 MB here). Its name goes at once;
// a large one is then closed on a thread of its own, so that the write
// that let it go need not wait for that. A write that finds no room waits
// for those files to be freed and tries once more.
constexpr off_t kReleasedApart = 1024 * 1024;

class Releases
{
public:
    void closeApart(int fd)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_hold) {
                m_held.push_back(fd);
                return;
            }
            ++m_pending;
        }
        try {
            std::thread([this, fd] {
                ::close(fd);
                done();
            }).detach();
        } catch (const std::system_error &) {
            ::close(fd);
            done();
        }
    }

    // Waits until every file let go is freed; false when none was pending.
    bool waitForAll()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool held = closeHeld();
        if (m_pending == 0)
            return held;
        m_allDone.wait(lock, [this] { return m_pending == 0; });
        return true;
    }

    void hold(bool hold)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = hold;
        if (!hold)
            closeHeld();
    }

private:
    void done()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_pending == 0)
            m_allDone.notify_all();
    }

    bool closeHeld()
    {
        for (const int fd : m_held)
            ::close(fd);
        const bool any = !m_held.empty();
        m_held.clear();
        return any;
    }

    std::mutex m_mutex;
    std::condition_variable m_allDone;
    int m_pending = 0;
    bool m_hold = false;  // files are kept open until waited for
    std::vector<int> m_held;
};

// Never destroyed: a thread closing a file may outlive the program's end.
Releases &releases()
{
    static Releases *const r = new Releases;
    return *r;
}

// Lets go of the open file `fd` whose name is gone.
void release(int fd, off_t size)
{
    if (size >= kReleasedApart)
        releases().closeApart(fd);
    else
        ::close(fd);
}

// After a failure for want of room: whether files let go were still being
// freed, and are now.
bool roomWasStillBeingFreed(int error)
{
    return (error == ENOSPC || error == EDQUOT) && releases().waitForAll();
}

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

// Not cryptographic: it tells the program's own bytes from another
// program's, at memory speed, which matters for a file of many records. It
// goes a block at a time, so that bytes in pieces give what the same bytes
// in one buffer give.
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

size_t digestOf(QByteArrayView bytes)
{
    Digest digest;
    digest.add(bytes);
    return digest.value();
}

size_t digestOf(const QList<QByteArrayView> &pieces)
{
    Digest digest;
    for (const QByteArrayView piece : pieces)
        digest.add(piece);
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

// Every piece, in order. Pieces shorter than a chunk (a record's texts and
// line ends) are copied into one chunk after another and each chunk is
// written whole: the system copes with a few large writes far better than
// with a write of many small pieces (for 2 KB records it took twice as
// long as the copy and the write of chunks together). A piece as long as a
// chunk or longer (a file given as one buffer) is written from where it
// lies.
bool writeAll(int fd, const QList<QByteArrayView> &pieces)
{
    constexpr qsizetype kChunk = 256 * 1024;
    std::unique_ptr<char[]> chunk;
    qsizetype used = 0;
    const auto write = [fd](const char *data, qsizetype size) { return writeWhole(fd, data, size); };
    for (QByteArrayView piece : pieces) {
        if (piece.size() >= kChunk) {
            if (used > 0 && !write(chunk.get(), used))
                return false;
            used = 0;
            if (!write(piece.data(), piece.size()))
                return false;
            continue;
        }
        if (piece.isEmpty())
            continue;
        if (!chunk)
            chunk.reset(new char[kChunk]);
        while (!piece.isEmpty()) {
            const qsizetype n = qMin(piece.size(), kChunk - used);
            std::memcpy(chunk.get() + used, piece.data(), size_t(n));
            used += n;
            piece = piece.sliced(n);
            if (used == kChunk) {
                if (!write(chunk.get(), used))
                    return false;
                used = 0;
            }
        }
    }
    return used == 0 || write(chunk.get(), used);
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

// The bytes of an open file, from its start.
bool readAllOf(int fd, QByteArray *out)
{
    out->clear();
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out->append(buffer, n);
        at += n;
    }
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the bytes of the open file `fd` are others than those the
// digest of `expected` was taken of. Read a block at a time into the
// digest: no copy of the file is made.
bool bytesDiffer(const WholeFile::Stamp &expected, int fd)
{
    if (fd < 0)
        return true;
    Digest digest;
    char buffer[64 * 1024];
    qint64 size = 0;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (n == 0)
            break;
        digest.add(QByteArrayView(buffer, n));
        at += n;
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

// Gives the file swapped out to `name` in `dirFd` a kept copy's name beside
// `fileName`, never over an existing one. Returns that name, or empty.
QByteArray keepSwappedOut(int dirFd, const QByteArray &name, const QByteArray &fileName, int *error)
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

// Puts the synced temporary file `temporary` (open as `fd`) in the place of
// `target`, both named in the folder `dirFd`, by swapping the two; what was
// swapped out is kept when it differs from the expected file, else removed.
// Returns 0, an errno, or -1 when the file system cannot swap files.
int exchangeInPlace(int dirFd, const QByteArray &folder, const QByteArray &temporary, const QByteArray &target,
                    int fd, WholeFile::Replacement *replacement, QString *problem)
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
        if (::renameat2(dirFd, temporary.constData(), dirFd, target.constData(), RENAME_EXCHANGE) != 0) {
            if (errno == EINVAL || errno == ENOSYS)
                return -1;
            if (errno != ENOENT)
                return errno;
            // Nothing to swap with: the file is put in place unless one
            // comes there meanwhile, which is then swapped out.
            if (::renameat2(dirFd, temporary.constData(), dirFd, target.constData(), RENAME_NOREPLACE) == 0)
                return 0;
            if (errno == EEXIST)
                continue;
            return errno == EINVAL || errno == ENOSYS ? -1 : errno;
        }
        // The temporary name now holds what stood in the place.
        const WholeFile::Stamp expected = replacement ? replacement->expected : WholeFile::Stamp();
        struct stat out
        {
        };
        const bool there = ::fstatat(dirFd, temporary.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0;
        const int outFd = there && S_ISREG(out.st_mode)
            ? ::openat(dirFd, temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
            : -1;
        // When what came out is not the file looked at before, something
        // came in its place in between, and its change time is not known.
        const bool sameAsBefore = seenBefore && before.st_dev == out.st_dev && before.st_ino == out.st_ino;
        const qint64 changedNs = sameAsBefore ? nanoseconds(before.st_ctim) : expected.changedNs;
        const bool keep = there && differs(expected, &out, outFd, changedNs);
        if (!keep) {
            ::unlinkat(dirFd, temporary.constData(), 0);
            if (outFd >= 0)
                release(outFd, out.st_size);
            return 0;
        }
        if (outFd >= 0)
            ::close(outFd);
        int error = 0;
        const QByteArray kept = keepSwappedOut(dirFd, temporary, target, &error);
        if (!kept.isEmpty()) {
            // Like every copy the program keeps, it holds records: the
            // owner's alone, whatever the other program made it.
            if (S_ISREG(out.st_mode))
                ::fchmodat(dirFd, kept.constData(), out.st_mode & 0600, 0);
            replacement->keptAs = shown(folder + '/' + kept);
            return 0;
        }
        // It cannot be kept: it goes back into its place, and the program's
        // own file, back at the temporary name, goes.
        qCWarning(lcFiles) << "A file changed by another program could not be kept:" << systemError(error);
        if (::renameat2(dirFd, temporary.constData(), dirFd, target.constData(), RENAME_EXCHANGE) == 0) {
            struct stat own
            {
            }, back{};
            if (::fstat(fd, &own) == 0 && ::fstatat(dirFd, temporary.constData(), &back, AT_SYMLINK_NOFOLLOW) == 0
                && own.st_dev == back.st_dev && own.st_ino == back.st_ino)
                ::unlinkat(dirFd, temporary.constData(), 0);
        }
        *problem = notWrittenOver();
        return EAGAIN;
    }
    *problem = QStringLiteral("another program keeps replacing the file");
    return EAGAIN;
}

// The same where files cannot be swapped: the file in the place is looked
// at, and kept when it differs, just before the temporary file is renamed
// over it; a file that came in its place meanwhile is looked at again.
// Only what another program writes between that last look and the rename,
// a few microseconds, can be lost.
int renameInPlace(int dirFd, const QByteArray &folder, const QByteArray &temporary, const QByteArray &target,
                  WholeFile::Replacement *replacement, QString *problem)
{
    if (!g_toldNoExchange.exchange(true))
        qCWarning(lcFiles)
            << "The file system of" << shown(folder)
            << "cannot swap two files in one step; files are compared just before they are replaced";
    if (replacement)
        replacement->exchanged = false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const int inPlace = ::openat(dirFd, target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat seen
        {
        };
        const bool there = inPlace >= 0 && ::fstat(inPlace, &seen) == 0;
        if (inPlace < 0 && errno != ENOENT)
            return errno;
        // A file removed meanwhile holds nothing to keep.
        if (replacement && there && differs(replacement->expected, &seen, inPlace)) {
            QByteArray bytes;
            if (!readAllOf(inPlace, &bytes)) {
                const int error = errno;
                ::close(inPlace);
                *problem = notWrittenOver();
                return error;
            }
            const QString kept = WholeFile::keptCopyPath(shown(folder + '/' + target), WholeFile::ChangedWord);
            if (!WholeFile::write(kept, bytes)) {
                ::close(inPlace);
                *problem = notWrittenOver();
                return EAGAIN;
            }
            replacement->keptAs = kept;
            replacement->expected = WholeFile::Stamp::ofOpenFile(inPlace, bytes);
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
        return ::renameat(dirFd, temporary.constData(), dirFd, target.constData()) == 0 ? 0 : errno;
    }
    *problem = QStringLiteral("another program keeps replacing the file");
    return EAGAIN;
}

// A file this large takes longer to digest now and to read back at the
// next write (about 0.15 ms a MB) than the clock takes to move on (half a
// tick on average, 2 ms at 250 Hz), so its write waits for the clock.
constexpr qint64 kWaitForTheClock = 16 * 1024 * 1024;

// Waits until the coarse clock is past `ns`, for at most a few of its
// ticks; returns whether it is.
bool waitForTheClockPast(qint64 ns)
{
    timespec tick{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const qint64 tickNs = std::clamp<qint64>(nanoseconds(tick), 100000, 20000000);
    for (qint64 waited = 0; waited <= 3 * tickNs; waited += tickNs / 8) {
        if (coarseClockNs() > ns)
            return true;
        const timespec step{0, long(tickNs / 8)};
        ::nanosleep(&step, nullptr);
    }
    return coarseClockNs() > ns;
}

// The stamp of the file just written from `pieces` and put in its place.
// Its times tell any later change apart without its bytes (the stamp is
// settled) where the file system gives a file that changes the coarse
// clock's time, to the nanosecond, and that clock has moved on past both
// of the file's times: past its modification time when the last byte had
// been written (a write by another program since would have moved that
// time to the clock's or later), and past its change time, which the swap
// set, before the file is looked at. A change made after that has later
// times, even one that puts the modification time back, which still moves
// the change time. Where the clock has not yet moved on past the change
// time, a large file waits for it; a small one (written within one tick
// of the clock) keeps a digest of its bytes instead, as any file less than
// the coarsest grain old does.
WholeFile::Stamp writtenStamp(int fd, const QList<QByteArrayView> &pieces, qint64 clockAfterWriting)
{
    for (bool waited = false;; waited = true) {
        const qint64 clockBeforeLooking = coarseClockNs();
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0)
            return WholeFile::Stamp();
        WholeFile::Stamp s = stampOf(st);
        if (s.settled)
            return s;
        // A time of whole seconds is one that a file system of coarser
        // grain gave (ext4 with small inodes keeps seconds).
        const bool timesTell = st.st_mtim.tv_nsec != 0 && st.st_ctim.tv_nsec != 0
            && clockAfterWriting > s.modifiedNs && timesFollowTheClock(fd);
        if (timesTell && clockBeforeLooking > s.changedNs) {
            s.settled = true;
            return s;
        }
        if (!timesTell || waited || s.size < kWaitForTheClock || !waitForTheClockPast(s.changedNs)) {
            s.digest = digestOf(pieces);
            return s;
        }
    }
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

Stamp Stamp::ofOpenFile(int fd, QByteArrayView bytes)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return Stamp();
    Stamp s = stampOf(st);
    // A settled stamp is told from its times alone.
    if (!s.settled)
        s.digest = digestOf(bytes);
    return s;
}

Stamp Stamp::ofOpenFile(int fd, const QList<QByteArrayView> &pieces)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return Stamp();
    Stamp s = stampOf(st);
    if (!s.settled)
        s.digest = digestOf(pieces);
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
    struct stat st
    {
    };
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
    // Read through the digest, so that no copy of the file's size is made.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Change::Changed;
    const bool differ = bytesDiffer(then, fd);
    ::close(fd);
    return differ ? Change::Changed : Change::None;
}

bool write(const QString &path, const QByteArray &bytes, QString *why, Stamp *written, Replacement *replacement)
{
    return write(path, QList<QByteArrayView>{QByteArrayView(bytes)}, why, written, replacement);
}

bool write(const QString &path, const QList<QByteArrayView> &bytes, QString *why, Stamp *written,
           Replacement *replacement)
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

    const QByteArray pattern = finalPath + TemporaryMark + "XXXXXX";
    QByteArray temporary = pattern;
    // Created readable and writable by the owner alone.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd < 0 && roomWasStillBeingFreed(error)) {
        temporary = pattern;
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0)
        return fail(systemError(error));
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
    const auto writeAndSync = [&] { return writeAll(fd, bytes) && ::fsync(fd) == 0 ? 0 : errno; };
    error = writeAndSync();
    if (error != 0 && roomWasStillBeingFreed(error))
        error = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? writeAndSync() : errno;
    if (error != 0)
        return abandon(error);
    // Every byte is written: whatever changes the file from now on is given
    // this time or a later one.
    const qint64 clockAfterWriting = coarseClockNs();
    const QByteArray folder = folderOf(finalPath);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return abandon(errno);
    const QByteArray temporaryName = nameOf(temporary);
    const QByteArray targetName = nameOf(finalPath);
    QString problem;
    int placed = g_forgoExchange
        ? -1
        : exchangeInPlace(dirFd, folder, temporaryName, targetName, fd, replacement, &problem);
    if (placed < 0)
        placed = renameInPlace(dirFd, folder, temporaryName, targetName, replacement, &problem);
    ::close(dirFd);
    if (placed != 0) {
        if (problem.isEmpty())
            return abandon(placed);
        // The temporary name may hold another program's file by now, which
        // stays; only the program's own file goes.
        struct stat own
        {
        }, atName{};
        if (::fstat(fd, &own) == 0 && ::lstat(temporary.constData(), &atName) == 0 && own.st_dev == atName.st_dev
            && own.st_ino == atName.st_ino)
            ::unlink(temporary.constData());
        ::close(fd);
        return fail(problem);
    }
    syncFolder(folder);
    if (written)
        *written = writtenStamp(fd, bytes, clockAfterWriting);
    if (::close(fd) != 0) {
        // The bytes were synced before the rename; a late error here still
        // says the file cannot be trusted.
        return fail(systemError(errno));
    }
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

namespace testing {
void forgoExchange(bool forgo)
{
    g_forgoExchange = forgo;
}

void holdReleasedFiles(bool hold)
{
    releases().hold(hold);
}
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
        struct stat st
        {
        };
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
        removed +=
            removeLeftovers(QFile::decodeName(folderOf(target.finalPath)), exactly(nameOf(target.finalPath)));
    return removed;
}
}
