#pragma once

#include <QString>
#include <QStringList>

// Starting a program without waiting for it. The program and its arguments
// are passed as they are, never through a shell, so no character in a path
// or an argument can change what runs.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;
    // True when the program was started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

// QProcess::startDetached.
class QtProgramStarter : public ProgramStarter
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
};
