#pragma once
// Recording stand-ins for the platform seam: message boxes, the printer,
// starting a program and ending the program.

#include "platform/Dialogs.h"
#include "platform/LinePrinter.h"
#include "platform/ProgramStarter.h"
#include "platform/Terminator.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct RecordedMessage
{
    QString text;
    QString title;
    Dialogs::Icon icon;
    Dialogs::Buttons buttons;
};

class RecordingDialogs : public Dialogs
{
public:
    Answer answer = Answer::Ok;  // what a Yes/No question is answered with
    QList<RecordedMessage> messages;

    Answer message(QWidget *, const QString &text, const QString &title, Icon icon, Buttons buttons) override
    {
        messages.append({text, title, icon, buttons});
        return buttons == Buttons::YesNo ? answer : Answer::Ok;
    }
};

// Records "begin", "line:<text>", "end" and "abandon"; fails the call numbered failAt
// (0 = beginDocument, counting every call) with the description "Paper jam".
class RecordingPrinter : public LinePrinter
{
public:
    QStringList calls;
    int failAt = -1;
    std::function<void(int lineCall)> onLine;  // runs inside every printLine

    bool beginDocument() override { return record(QStringLiteral("begin")); }
    bool printLine(const QString &line) override
    {
        const bool ok = record(QStringLiteral("line:") + line);
        if (onLine)
            onLine(calls.size() - 1);
        return ok;
    }
    bool endDocument() override { return record(QStringLiteral("end")); }
    void abandonDocument() override { record(QStringLiteral("abandon")); }
    QString failure() const override { return QStringLiteral("Paper jam"); }

private:
    bool record(const QString &call)
    {
        calls.append(call);
        return calls.size() - 1 != failAt;
    }
};

class RecordingStarter : public ProgramStarter
{
public:
    bool succeed = true;
    QList<QStringList> started;  // program, then its arguments

    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started.append(QStringList{program} + arguments);
        return succeed;
    }
};

class RecordingTerminator : public Terminator
{
public:
    int ended = 0;
    std::function<void()> onEnd;
    void endProgramAtOnce() override
    {
        ++ended;
        if (onEnd)
            onEnd();
    }
    bool isEnding() const override { return ended > 0; }
};
