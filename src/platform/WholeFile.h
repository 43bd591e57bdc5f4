#pragma once

#include <QByteArray>
#include <QString>

class QRegularExpression;

namespace WholeFile {
// What stands at a path, followed through its links to their end.
struct Target
{
    enum class Kind {
        Missing,  // nothing of that name
        Regular,  // a regular file, or a link that ends at one
        Other,    // anything else: a folder, a pipe, a device, a link to nothing…
    };
    Kind kind = Kind::Missing;
    QByteArray finalPath;  // where the links end; the path itself when it is no link
    QString problem;       // for Other, what it is, in words for the user
};
Target inspect(const QString &path);

// What a file was when the program last read or wrote it, so that a change
// made by another program since can be told apart from the program's own.
struct Stamp
{
    bool known = false;   // false: nothing has been read or written yet
    bool exists = false;  // the file was there
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    // The file's times had moved on from the moment it was last written, so
    // any later change shows in them. Otherwise a change made within the same
    // tick of the file system's clock could leave them as they were, and the
    // bytes have to be compared.
    bool settled = false;
    size_t digest = 0;  // of the bytes, kept for a stamp that is not settled

    // The stamp of an open file whose bytes are `bytes`.
    static Stamp ofOpenFile(int fd, QByteArrayView bytes);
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

// Writes a file whole: the bytes go to a temporary file beside the file,
// which is synced and renamed over it only when every byte was written;
// the folder is synced after the rename so that the new name survives a
// power cut. On any failure the old file stays as it was; why says what went
// wrong, in the system's words ("No space left on device").
//
// Only a regular file is written, or the regular file a link ends at (the
// link stays); anything else at the path (a folder, a pipe, a device, a link
// to one of them or to nothing) is refused. A new file is readable and
// writable by its owner alone; an existing file keeps its mode.
// `written`, when given, receives the stamp of the file as written.
bool write(const QString &path, const QByteArray &bytes, QString *why = nullptr, Stamp *written = nullptr);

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
