#include "platform/Folders.h"

#include <QCoreApplication>

namespace {
QString g_testFolder;
}

namespace Folders {
QString programFolderPath()
{
    if (!g_testFolder.isEmpty())
        return g_testFolder;
    return QCoreApplication::applicationDirPath();
}

QString windowsFolderPath()
{
    QString base = programFolderPath();
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + QStringLiteral(BREVLO_HELPER_DIR);
}

void setProgramFolderPathForTesting(const QString &path)
{
    g_testFolder = path;
}
}
