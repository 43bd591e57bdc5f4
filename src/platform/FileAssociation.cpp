#include "platform/FileAssociation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

QString programOfCommandLine(const QString &commandLine)
{
    const QByteArray line = commandLine.toUtf8();
    g_auto(GStrv) argv = nullptr;
    if (!g_shell_parse_argv(line.constData(), nullptr, &argv, nullptr) || !argv)
        return QString();
    int word = 0;
    if (argv[word] && QFileInfo(QString::fromUtf8(argv[word])).fileName() == QLatin1String("env")) {
        // env's own options and the settings it makes come before the program;
        // -u and -C take the next word, and -S splits a line of its own.
        ++word;
        while (argv[word] && (argv[word][0] == '-' || std::strchr(argv[word], '='))) {
            const QByteArray option(argv[word]);
            if (option == "-S" || option.startsWith("--split-string"))
                return QString();
            if ((option == "-u" || option == "-C") && argv[word + 1])
                ++word;
            ++word;
        }
    }
    if (!argv[word] || !*argv[word])
        return QString();
    const QString program = QString::fromUtf8(argv[word]);
    static const QStringList launchers{QStringLiteral("flatpak"), QStringLiteral("snap"), QStringLiteral("sh"),
                                       QStringLiteral("bash"), QStringLiteral("dash")};
    if (launchers.contains(QFileInfo(program).fileName()))
        return QString();
    return program;
}

namespace {
// A handler that runs in a terminal (vim, lynx, w3m): started with only an
// address and no terminal to run in, it shows nothing at all, so it is no
// program that can open the file for the user here.
bool needsTerminal(GAppInfo *app)
{
    return G_IS_DESKTOP_APP_INFO(app) && g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(app), "Terminal");
}

// The program of an application's command line. GIO's own
// g_app_info_get_executable() cuts the line at its first blank, which
// breaks a quoted path with blanks in it; the line is split here the way
// GIO splits it when it launches the application.
QByteArray executableOf(GAppInfo *app)
{
    if (const char *line = g_app_info_get_commandline(app))
        return QFile::encodeName(programOfCommandLine(QString::fromUtf8(line)));
    const char *executable = g_app_info_get_executable(app);
    return QByteArray(executable ? executable : "");
}

// Writes the full path of `app`'s program into `buffer` as findExecutable
// does; an application that needs a terminal, or whose program is not
// there, is none.
int writeProgramOf(GAppInfo *app, QString &buffer)
{
    if (!app || needsTerminal(app))
        return FindExecutableResult::NoAssociation;
    const QByteArray executable = executableOf(app);
    if (executable.isEmpty())
        return FindExecutableResult::NoAssociation;
    g_autofree gchar *fullPath = g_find_program_in_path(executable.constData());
    if (!fullPath)
        return FindExecutableResult::NoAssociation;

    const QString found = QFile::decodeName(fullPath);
    if (found.size() + 1 > buffer.size())
        return FindExecutableResult::NoAssociation;
    buffer.replace(0, found.size(), found);
    buffer[found.size()] = QChar(u'\0');
    return FindExecutableResult::Found;
}
}

int GioFileAssociation::findExecutable(const QString &file, const QString &directory, QString &buffer)
{
    const QString path = QDir::isAbsolutePath(file) ? file : QDir(directory).filePath(file);
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0'))
        return FindExecutableResult::FileNotFound;

    // The content type as file managers see it: from the name and, where
    // the name is not enough, from the file's first bytes. A missing file
    // has none.
    g_autoptr(GFile) gfile = g_file_new_for_path(encoded.constData());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GFileInfo) info =
        g_file_query_info(gfile, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!info)
        return FindExecutableResult::FileNotFound;
    const char *contentType = g_file_info_get_content_type(info);
    if (!contentType)
        return FindExecutableResult::NoAssociation;

    g_autoptr(GAppInfo) app = g_app_info_get_default_for_type(contentType, FALSE);
    return writeProgramOf(app, buffer);
}

int GioFileAssociation::findSchemeHandler(const QString &scheme, QString &buffer)
{
    const QByteArray name = scheme.toLatin1();
    if (name.isEmpty() || name.contains('\0'))
        return FindExecutableResult::NoAssociation;
    g_autoptr(GAppInfo) app = g_app_info_get_default_for_uri_scheme(name.constData());
    return writeProgramOf(app, buffer);
}
