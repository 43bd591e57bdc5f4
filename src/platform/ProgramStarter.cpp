/*
 * Passes a program start to QProcess and returns its success flag.
 */
#include "platform/ProgramStarter.h"

#include <QProcess>

bool QtProgramStarter::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}
