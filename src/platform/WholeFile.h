#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <memory>

class QRegularExpression;

namespace WholeFile {
// What stands at a path, followed through its links to their end.
struct Target
{
    enum class Kind {
        Missing,  // nothing of that name
        Regular,  // a regular file, or a link that ends at one
        Other,  // anything else: a folder, a pipe, a device, a link to nothing…
    };
    Kind kind = Kind::Missing;
    QByteArray finalPath;  // where the links end; the path itself when it is no link
    QString problem;  // for Other, what it is, in words for the user
};
Target inspect(const QString &path);

// What a file was when the program last read or wrote it, so that a change
// made by another program since can be told apart from the program's own.
struct Stamp
{
    bool known = false;  // false: nothing has been read or written yet
    bool exists = false;  // the file was there
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    // The file's times had moved on from the moment it was last written, so
    // any later change shows in them: the file was older than the coarsest
    // clock of any file system (2 s), or a write of its own saw the local
    // file system's clock move past them. Otherwise a change made within the
    // same tick of the file system's clock could leave them as they were,
    // and the bytes have to be compared.
    bool settled = false;
    size_t digest = 0;  // of the bytes, kept for a stamp that is not settled

    // No file was there.
    static Stamp missing();
};

// How a file compares with its stamp, from its metadata alone.
enum class Verdict { Same, Changed, CompareBytes };
Verdict compare(const Stamp &then, const Stamp &now);

// The moments of a read or a write at which another program may act. The
// program passes none; a test stands in at one of them to do there what
// another program could, or writes as a file system that cannot swap
// files does.
class Moments
{
public:
    virtual ~Moments();
    // Whether a write may swap two files in one step where the file system
    // can (false: as on FAT or some network file systems).
    virtual bool mayExchange() const;
    // The regular file at `path` has been looked at and is opened next.
    virtual void opening(const QByteArray &path) const;
    // A write has swapped its file into place; what came out lies beside
    // it under a swap name until it is kept or removed.
    virtual void swapped() const;
};

// What reading a file whole found.
struct Contents
{
    enum class Outcome {
        Missing,  // nothing of that name
        Read,  // bytes hold the file
        NotAFile,  // a folder, a pipe, a device, a link to nothing…: problem says which
        Unreadable,  // a regular file that could not be read: problem says why
    };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    // The bytes are the whole file: it was no longer than the limit.
    bool whole = false;
    // The file's stamp as it was looked at; Stamp::missing() for Missing.
    Stamp stamp;
    QString problem;
};
// Reads the regular file at `path`, or the one its links end at, as it was
// looked at: no more bytes than it held then, nor than `limit` (unless it
// is negative). Something else put in its place meanwhile is neither read
// nor waited for.
Contents read(const QString &path, qint64 limit = -1, const Moments *moments = nullptr);
// Whether what was read (or found missing) is the file of the stamp.
bool unchanged(const Stamp &then, const Contents &now);

// How the file at `path` (followed through its links) compares with the
// stamp taken when it was last read or written.
enum class Change { None, Changed, Removed };
Change changeSince(const Stamp &then, const QString &path, const Moments *moments = nullptr);

// What a write finds in the file's place at the moment it puts its own
// file there, told apart from what the caller last read or wrote.
struct Replacement
{
    // The file as the caller last read or wrote it. When it is not known,
    // whatever stands in the place is replaced without a copy.
    Stamp expected;
    // Where the files found in the place were kept because they were not
    // the one of `expected` (another program wrote them meanwhile); empty
    // when it was the expected one. One, except where files cannot be
    // swapped and another program replaced the file again while it was
    // being compared.
    QStringList keptAs;
    // False where the file system could not swap the two files in one step
    // and the file was compared just before it was replaced instead.
    bool exchanged = true;
};

class Digest;
class Output;
// Makes a file's bytes in order and hands them to the Output, piece by
// piece. A large file is thus never held whole in memory.
using Source = std::function<void(Output &)>;

// What a Source hands its bytes to while write() writes the file: they are
// copied into a buffer, and each time it is full it goes to the file. The
// first error stops the writing; the bytes that follow are dropped, and
// write() fails with that error.
class Output
{
public:
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output();

    void add(QByteArrayView bytes)
    {
        if (bytes.size() > m_end - m_next)
            return addThroughFullBuffers(bytes);
        if (!bytes.isEmpty())
            std::memcpy(m_next, bytes.data(), size_t(bytes.size()));
        m_next += bytes.size();
    }

private:
    friend bool write(const QString &, const Source &, QString *, Stamp *, Replacement *, const Moments *);
    // Writes to the open file `fd`; `digest`, where given, takes every byte
    // written.
    Output(int fd, Digest *digest);
    void addThroughFullBuffers(QByteArrayView bytes);
    void flush();
    // Writes what is left in the buffer; false, with errno set, where any
    // write failed.
    bool finish();

    const int m_fd;
    Digest *const m_digest;
    int m_error = 0;
    std::unique_ptr<char[]> m_buffer;
    char *m_next;
    char *m_end;
};

// Writes a file whole: the bytes go to a temporary file beside the file,
// which is synced and swapped with it in one step only when every byte was
// written; the folder is synced after the swap so that the new name
// survives a power cut. On any failure the old file stays as it was; why
// says what went wrong, in the system's words ("No space left on device").
//
// With `replacement`, what was swapped out is compared with its `expected`
// stamp, and one that differs is kept beside the file as
// `<file>.changed-<date>-<time>`, so that a write another program makes at
// any moment is never lost. Where the file system cannot swap files (some
// network and FAT file systems), the file is compared and kept just before
// the temporary file is renamed over it; a write that finds the file
// replaced again and again keeps a few copies and then gives up.
//
// Only a regular file is written, or the regular file a link ends at (the
// link stays); anything else at the path (a folder, a pipe, a device, a link
// to one of them or to nothing) is refused. A new file is readable and
// writable by its owner alone; an existing file keeps its mode.
// `written`, when given, receives the stamp of the file as written.
bool write(const QString &path, const QByteArray &bytes, QString *why = nullptr, Stamp *written = nullptr,
           Replacement *replacement = nullptr, const Moments *moments = nullptr);
// The same for the bytes that `source` hands over, which it makes while the
// file is written.
bool write(const QString &path, const Source &source, QString *why = nullptr, Stamp *written = nullptr,
           Replacement *replacement = nullptr, const Moments *moments = nullptr);

// Copies kept beside a file are named after it, a word for why, the date
// and time, and a number where that name was taken already:
// `list.dat.changed-20261220-154500`, `list.dat.changed-20261220-154500-2`.
inline constexpr char ChangedWord[] = "changed";  // another program's version, replaced
inline constexpr char DamagedWord[] = "damaged";  // a file that did not read back whole
inline constexpr char BrevloWord[] = "brevlo";  // the program's own records, where another's file stands
// The first free name for such a copy of the file at `path`, beside it.
QString keptCopyPath(const QString &path, const QString &word);
// Every name such copies of a file called `fileName` can have, whole.
QRegularExpression keptCopyNames(const QString &fileName);

// A write in progress names its file after the file it replaces, a mark
// and six letters or digits. Until every byte is written and synced the
// mark is TemporaryMark: such a file, left by an interrupted write (the
// program killed, the power gone), holds nothing but part of that write.
// Then the file is renamed to SwapMark and swapped into place, and what
// comes out under that name is the file that stood there, perhaps another
// program's, until the write keeps or removes it.
inline constexpr char TemporaryMark[] = ".brevlo-save-";
inline constexpr char SwapMark[] = ".brevlo-swap-";

// Removes, in `folder`, the unfinished writes (TemporaryMark) that
// interrupted writes left of any file whose name matches `names` whole. Returns how many were removed.
int removeLeftovers(const QString &folder, const QRegularExpression &names);
// The same for the file at `path`, in its own folder and, when it is a
// link, in the folder of the file the link ends at.
int removeLeftoversOf(const QString &path);

// What interrupted writes left under a swap name in `folder`, of any file
// whose name matches `names` whole, is a whole file: it is put under its
// file's name where nothing stands there, removed where that file holds
// the same bytes, and else kept as a copy (`changed`) beside the file at
// `keptBeside`. Returns the copies' paths.
QStringList keepInterruptedSwaps(const QString &folder, const QRegularExpression &names,
                                 const QString &keptBeside);
// The same for the file at `path`, in its own folder and, when it is a
// link, in the folder of the file the link ends at.
QStringList keepInterruptedSwapsOf(const QString &path);
}
