/*
 * Creates, replaces and deletes the desktop entry file of one program folder. Adding and removing
 * both turn away folders that an entry cannot hold, derive the same file path from the folder's
 * hash, and look at what stands there before touching it. Adding fills the built-in template with
 * absolute paths and an owner key; that key, read back later, decides whether a file may be
 * replaced or removed. No state is kept between calls, and failures come back as a message for the
 * user.
 */
#include "app/MenuEntry.h"

#include "platform/TextCodec.h"
#include "platform/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char ApplicationId[] = "net.brevlo.Brevlo";
constexpr char IconInFolder[] = "/icons/hicolor/256x256/apps/brevlo.png";

QString withoutTrailingSlash(QString path)
{
    // The size check keeps the root folder "/" from becoming an empty path.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The entry's text at `path` when a regular file stands there (not a link):
// its bytes; `exists` tells whether anything stands there at all.
struct Existing
{
    bool exists = false;
    bool regular = false;
    QByteArray text;
    QString problem;
};
// Looks without changing anything. A non-empty `problem` means the state is unknown, and both
// callers then leave the file alone.
Existing existingAt(const QString &path)
{
    Existing existing;
    struct stat st
    {
    };
    // lstat does not follow links, so a link under this name, even a dangling one, counts as
    // existing but not regular.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        // Only ENOENT proves that the name is free. Other errors, such as a denied search
        // permission, are reported as existing so that nothing is written or removed blindly.
        if (errno != ENOENT) {
            existing.exists = true;
            existing.problem = systemReason(errno);
        }
        return existing;
    }
    existing.exists = true;
    existing.regular = S_ISREG(st.st_mode);
    if (!existing.regular)
        return existing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        existing.problem = file.errorString();
        return existing;
    }
    // A menu entry is a few hundred bytes; anything larger is not ours.
    existing.text = file.read(1 << 20);
    return existing;
}
}

namespace MenuEntry {
QString applicationsFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is treated like an unset one. With XDG_DATA_HOME=data and HOME=/home/me/
    // the result is /home/me/.local/share/applications.
    if (!data.startsWith(u'/')) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(u'/'))
            return QString();
        data = withoutTrailingSlash(home) + QStringLiteral("/.local/share");
    }
    return withoutTrailingSlash(data) + QStringLiteral("/applications");
}

QString fileName(const QString &programFolder)
{
    // The slash is dropped before hashing, so /opt/brevlo and /opt/brevlo/ get the same file name.
    // Eight hex digits are only 32 bits, so two folders can share a name; the owner key tells them
    // apart.
    const QByteArray digest =
        QCryptographicHash::hash(withoutTrailingSlash(programFolder).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("%1-%2.desktop")
        .arg(QLatin1String(ApplicationId), QString::fromLatin1(digest.toHex().left(8)));
}

// Works in one pass, so the backslashes it adds are not escaped again. Escaped line breaks keep
// the value on its single line of the entry.
QString escapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");  // a reader drops blanks after "="
        else
            out += c;
    }
    return out;
}

QString unescapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has no partner and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Both characters of the pair are consumed here. The stored text \\n therefore yields a
        // backslash and the letter n, not a line break.
        const QChar next = value.at(++i);
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else {
            // Not an escape: kept as it stands.
            out += c;
            out += next;
        }
    }
    return out;
}

QString execArgument(const QString &path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        // A single "%" would start a field code in an Exec value, so /opt/50% becomes "/opt/50%%".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

QString unusableFolderReason(const QByteArray &programFolder)
{
    if (!programFolder.startsWith('/'))
        return QStringLiteral("its folder is not known as an absolute path");
    if (!TextCodec::isUtf8(programFolder))
        return QStringLiteral("the name of its folder is not valid UTF-8, which a menu entry cannot hold");
    for (const char c : programFolder) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return QStringLiteral("the name of its folder holds a control character, which desktop menus "
                                  "cannot start reliably");
    }
    return QString();
}

QByteArray entryText(const QString &programFolder, const QByteArray &templateText)
{
    const QString folder = withoutTrailingSlash(programFolder);
    const QString program = folder + QStringLiteral("/brevlo");
    // Exec needs two layers, quoting first and string escapes second: a "$" in the path becomes \$
    // and is stored as \\$. TryExec and Icon hold a plain path and get the string escapes only.
    const QString replaced[][2] = {
        {QStringLiteral("Exec="), escapeString(execArgument(program))},
        {QStringLiteral("TryExec="), escapeString(program)},
        {QStringLiteral("Icon="), escapeString(folder + QLatin1String(IconInFolder))},
    };
    const QString key = QLatin1String(InstallationKey) + u'=' + escapeString(folder);

    QStringList out{QStringLiteral("# The menu entry of the Brevlo installation in %1, written by its")
                        .arg(escapeString(folder)),
                    QStringLiteral("# \"brevlo --add-to-menu\"; \"brevlo --remove-from-menu\" and its "
                                   "uninstaller remove it.")};
    bool inMain = false;
    bool keyWritten = false;
    QStringList lines = QString::fromUtf8(templateText).split(u'\n');
    // Text ending in a line break splits into a last empty piece. Dropping it avoids an extra
    // blank line, since the return adds the final break itself.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(u'[')) {
            // The next group header ends the main group, so the key has to go in before that
            // header or it would belong to the wrong group.
            if (inMain && !keyWritten) {
                out << key;
                keyWritten = true;
            }
            inMain = line == u"[Desktop Entry]";
            out << line;
            continue;
        }
        if (!inMain) {
            out << line;
            continue;
        }
        // A key already in the template is dropped, which leaves this folder's key as the only one
        // in the main group.
        if (line.startsWith(QLatin1String(InstallationKey) + u'='))
            continue;
        bool done = false;
        // The prefixes include "=" and must match at the line's start, so "Exec=" does not catch a
        // TryExec line.
        for (const auto &pair : replaced) {
            if (line.startsWith(pair[0])) {
                out << pair[0] + pair[1];
                done = true;
                break;
            }
        }
        if (!done)
            out << line;
    }
    // Reached without the key when no other group follows the main one.
    if (!keyWritten)
        out << key;
    return (out.join(u'\n') + u'\n').toUtf8();
}

QByteArray builtInTemplate()
{
    QFile file(QStringLiteral(":/brevlo/net.brevlo.Brevlo.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString installationOf(const QByteArray &entryText)
{
    bool inMain = false;
    const QString prefix = QLatin1String(InstallationKey) + u'=';
    for (QString line : QString::fromUtf8(entryText).split(u'\n')) {
        // Tolerates files saved with CR LF line ends; a CR left on the value would make the owner
        // comparison fail.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[')) {
            inMain = line.trimmed() == u"[Desktop Entry]";
            continue;
        }
        // The first key in the main group wins. An empty value looks the same to callers as no
        // key.
        if (inMain && line.startsWith(prefix))
            return unescapeString(line.mid(prefix.size()));
    }
    return QString();
}

Outcome add(const QByteArray &programFolder, const QString &applications)
{
    Outcome outcome;
    const QString unusable = unusableFolderReason(programFolder);
    if (!unusable.isEmpty()) {
        outcome.message = QStringLiteral("Brevlo cannot add itself to the menu: %1.").arg(unusable);
        return outcome;
    }
    if (applications.isEmpty()) {
        outcome.message = QStringLiteral(
            "Brevlo cannot add itself to the menu: neither XDG_DATA_HOME nor HOME names a folder.");
        return outcome;
    }
    // The bytes have passed the UTF-8 check, so this conversion loses nothing. The slash is
    // removed because the folder is compared with the stored owner as text.
    const QString folder = withoutTrailingSlash(QString::fromUtf8(programFolder));
    const QString path = applications + u'/' + fileName(folder);
    const Existing existing = existingAt(path);
    if (existing.exists) {
        QString why = existing.problem;
        if (why.isEmpty() && !existing.regular)
            why = QStringLiteral("it is not a regular file");
        else if (why.isEmpty()) {
            const QString owner = installationOf(existing.text);
            // An entry without an owner key may be replaced; only one that names a different
            // folder is refused.
            if (!owner.isEmpty() && owner != folder)
                why = QStringLiteral("it belongs to the installation in %1").arg(owner);
        }
        if (!why.isEmpty()) {
            outcome.message = QStringLiteral("Brevlo did not change the menu entry %1: %2.").arg(path, why);
            return outcome;
        }
    }
    // Loaded before the folder is created, so a missing template leaves the disk unchanged.
    const QByteArray templateText = builtInTemplate();
    if (templateText.isEmpty()) {
        outcome.message = QStringLiteral("Brevlo cannot add itself to the menu: its built-in entry is missing.");
        return outcome;
    }
    if (!QDir().mkpath(applications)) {
        outcome.message = QStringLiteral("Brevlo cannot add itself to the menu: the folder %1 cannot be created.")
                              .arg(applications);
        return outcome;
    }
    QString why;
    if (!WholeFile::write(path, entryText(folder, templateText), &why)) {
        outcome.message = QStringLiteral("Brevlo cannot write its menu entry %1: %2.").arg(path, why);
        return outcome;
    }
    outcome.ok = true;
    outcome.message =
        QStringLiteral("%1 the menu entry for the installation in %2:\n  %3")
            .arg(existing.exists ? QStringLiteral("Replaced") : QStringLiteral("Added"), folder, path);
    return outcome;
}

Outcome remove(const QByteArray &programFolder, const QString &applications)
{
    Outcome outcome;
    const QString unusable = unusableFolderReason(programFolder);
    if (!unusable.isEmpty() || applications.isEmpty()) {
        // Such an installation never had an entry.
        outcome.ok = true;
        outcome.message = QStringLiteral("This installation of Brevlo has no menu entry.");
        return outcome;
    }
    const QString folder = withoutTrailingSlash(QString::fromUtf8(programFolder));
    const QString path = applications + u'/' + fileName(folder);
    const Existing existing = existingAt(path);
    // Nothing to remove counts as success, so removing twice is no error.
    if (!existing.exists) {
        outcome.ok = true;
        outcome.message = QStringLiteral("The installation in %1 has no menu entry (%2).").arg(folder, path);
        return outcome;
    }
    QString why = existing.problem;
    // Stricter than adding: a file without an owner key is kept, because the key must equal this
    // folder exactly.
    if (why.isEmpty() && !existing.regular)
        why = QStringLiteral("it is not a regular file");
    else if (why.isEmpty() && installationOf(existing.text) != folder)
        why = QStringLiteral("it does not name this installation as its own");
    if (!why.isEmpty()) {
        outcome.message = QStringLiteral("Brevlo did not remove %1: %2.").arg(path, why);
        return outcome;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        outcome.message =
            QStringLiteral("Brevlo could not remove its menu entry %1: %2.").arg(path, systemReason(errno));
        return outcome;
    }
    outcome.ok = true;
    outcome.message =
        QStringLiteral("Removed the menu entry for the installation in %1:\n  %2").arg(folder, path);
    return outcome;
}
}
