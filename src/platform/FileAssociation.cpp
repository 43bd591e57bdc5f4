#include "platform/FileAssociation.h"

#include <QDir>
#include <QFile>

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {
// The program of an application's command line. GIO's own
// g_app_info_get_executable() cuts the line at its first blank, which
// breaks a quoted path with blanks in it; the line is split here the way
// GIO splits it when it launches the application.
QByteArray executableOf(GAppInfo *app)
{
    if (const char *line = g_app_info_get_commandline(app)) {
        g_auto(GStrv) argv = nullptr;
        if (g_shell_parse_argv(line, nullptr, &argv, nullptr) && argv && argv[0] && *argv[0])
            return QByteArray(argv[0]);
    }
    const char *executable = g_app_info_get_executable(app);
    return QByteArray(executable ? executable : "");
}
}

int GioFileAssociation::findExecutable(const QString &file, const QString &directory,
                                       QString &buffer)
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
    g_autoptr(GFileInfo) info = g_file_query_info(gfile, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                  G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!info)
        return FindExecutableResult::FileNotFound;
    const char *contentType = g_file_info_get_content_type(info);
    if (!contentType)
        return FindExecutableResult::NoAssociation;

    g_autoptr(GAppInfo) app = g_app_info_get_default_for_type(contentType, FALSE);
    if (!app)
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
