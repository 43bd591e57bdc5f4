/*
 * Finds the folder of the running executable and gives it out as raw bytes, as a QString for
 * opening files and as text for reading. The real folder is worked out at the first request and
 * kept, failure included. A test folder that is not empty takes precedence in the getters, and as
 * they look at it on each call, it can be set or changed at any time.
 */
#include "platform/Folders.h"

#include "BuildConfig.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString g_testFolder;

// The real path of the running executable, as the kernel reports it.
QByteArray executableRealPath()
{
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        // readlink() cuts a long path without an error, so a full buffer may hold only part of it.
        // A path of 300 bytes fills the first 256, and the second round with 512 returns it whole.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return QByteArray();
        if (n < buffer.size())
            return buffer.left(n);
        if (buffer.size() > 1 << 20)
            return QByteArray();
        buffer.resize(buffer.size() * 2);
    }
}

// Decodes each part on its own, so that one Latin-1 folder name does not garble UTF-8 names beside
// it. The result is for reading and may not lead back to the folder.
QString displayName(const QByteArray &path)
{
    QStringList parts;
    for (const QByteArray &part : path.split('/'))
        parts << (TextCodec::isUtf8(part) ? TextCodec::fromUtf8(part) : QString::fromLatin1(part));
    return parts.join(u'/');
}

const Folders::ProgramFolder &runningProgramFolder()
{
    static const Folders::ProgramFolder folder = Folders::folderOfExecutable(executableRealPath());
    return folder;
}
}

namespace Folders {
ProgramFolder folderOfExecutable(const QByteArray &executableRealPath)
{
    ProgramFolder folder;
    const qsizetype slash = executableRealPath.lastIndexOf('/');
    if (!executableRealPath.startsWith('/') || slash < 0 || executableRealPath.contains('\0'))
        return folder;
    QByteArray real = executableRealPath.left(slash);
    if (real.isEmpty())
        real = "/";
    struct stat st
    {
    };
    if (::stat(real.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return folder;

    folder.realPath = real;
    folder.displayPath = displayName(real);
    const QString decoded = QFile::decodeName(real);
    if (QFile::encodeName(decoded) == real) {
        folder.path = decoded;
        return folder;
    }
    // Qt decodes file names as UTF-8, and a byte that is not UTF-8 becomes a
    // replacement character that names another file. An open handle of the
    // folder, kept for the whole run, is reached by a name that is ASCII.
    const int fd = ::open(real.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The path stays empty here, which marks the folder as unusable, although the other two fields
    // are already filled.
    if (fd < 0)
        return folder;
    folder.path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    return folder;
}

QString programFolderPath()
{
    if (!g_testFolder.isEmpty())
        return g_testFolder;
    return runningProgramFolder().path;
}

QString programFolderDisplayPath()
{
    if (!g_testFolder.isEmpty())
        return g_testFolder;
    return runningProgramFolder().displayPath;
}

QString shownPath(const QString &path)
{
    const QString folder = programFolderPath();
    // The added slash keeps "/opt/app2/x" from matching the folder "/opt/app".
    if (folder.isEmpty() || !path.startsWith(folder + u'/'))
        return path;
    return programFolderDisplayPath() + path.mid(folder.size());
}

QByteArray programFolderRealPath()
{
    if (!g_testFolder.isEmpty())
        return QFile::encodeName(g_testFolder);
    return runningProgramFolder().realPath;
}

QString windowsFolderPath()
{
    QString base = programFolderPath();
    if (base.isEmpty())
        return QString();
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + QStringLiteral(BREVLO_HELPER_DIR);
}

void setProgramFolderPathForTesting(const QString &path)
{
    // An empty path brings the real folder back.
    g_testFolder = path;
}
}
