#include "platform/ProgramStarter.h"

#include <QProcess>

bool QtProgramStarter::start(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}
