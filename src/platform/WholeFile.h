#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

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

    // The stamp of an open file whose bytes are `bytes`, or `pieces` laid
    // end to end.
    static Stamp ofOpenFile(int fd, QByteArrayView bytes);
    static Stamp ofOpenFile(int fd, const QList<QByteArrayView> &pieces);
    // No file was there.
    static Stamp missing();
};

// How a file compares with its stamp, from its metadata alone.
enum class Verdict { Same, Changed, CompareBytes };
Verdict compare(const Stamp &then, const Stamp &now);

// How the file at `path` (followed through its links) compares with the
// stamp taken when it was last read or written.
enum class Change { None, Changed, Removed };
Change changeSince(const Stamp &then, const QString &path);

// What a write finds in the file's place at the moment it puts its own
// file there, told apart from what the caller last read or wrote.
struct Replacement
{
    // The file as the caller last read or wrote it. When it is not known,
    // whatever stands in the place is replaced without a copy.
    Stamp expected;
    // Where the file found in the place was kept because it was not the one
    // of `expected` (another program wrote it meanwhile); empty when it was
    // the expected one.
    QString keptAs;
    // False where the file system could not swap the two files in one step
    // and the file was compared just before it was replaced instead.
    bool exchanged = true;
};

// Writes a file whole: the bytes go to a temporary file beside the file,
// which is synced and swapped with it in one step only when every byte was
// written; the folder is synced after the swap so that the new name
// survives a power cut. On any failure the old file stays as it was; why
// says what went wrong, in the system's words ("No space left on device").
// The name of the file swapped out is gone when the write returns; the
// room a large one took is given back by the system a few milliseconds
// later, and a write that finds no room meanwhile waits for it.
//
// With `replacement`, what was swapped out is compared with its `expected`
// stamp, and one that differs is kept beside the file as
// `<file>.changed-<date>-<time>` before it is let go, so that a write
// another program makes at any moment is never lost. Where the file system
// cannot swap files (some network and FAT file systems), the file is
// compared and kept just before the temporary file is renamed over it.
//
// Only a regular file is written, or the regular file a link ends at (the
// link stays); anything else at the path (a folder, a pipe, a device, a link
// to one of them or to nothing) is refused. A new file is readable and
// writable by its owner alone; an existing file keeps its mode.
// `written`, when given, receives the stamp of the file as written.
bool write(const QString &path, const QByteArray &bytes, QString *why = nullptr, Stamp *written = nullptr,
           Replacement *replacement = nullptr);
// The same for bytes given as pieces laid end to end, written as they lie
// (a few at a time with writev) without being joined into one buffer
// first. The pieces stay as they are until the write returns.
bool write(const QString &path, const QList<QByteArrayView> &pieces, QString *why = nullptr,
           Stamp *written = nullptr, Replacement *replacement = nullptr);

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

namespace testing {
// Writes as on a file system that cannot swap two files in one step.
void forgoExchange(bool forgo);
// Keeps the large files that writes swap out and let go open, their room
// taken, until a write that finds no room waits for them (or until this is
// turned off again), as if the system were slow to free them.
void holdReleasedFiles(bool hold);
}

// The temporary files that writes leave when they are interrupted (the
// program killed, the power gone) are named after the file they replace,
// this mark, and six letters or digits.
inline constexpr char TemporaryMark[] = ".brevlo-save-";

// Removes, in `folder`, the regular files left by interrupted writes of any
// file whose name matches `names` whole. Returns how many were removed.
int removeLeftovers(const QString &folder, const QRegularExpression &names);
// The same for the file at `path`, in its own folder and, when it is a
// link, in the folder of the file the link ends at.
int removeLeftoversOf(const QString &path);
}
