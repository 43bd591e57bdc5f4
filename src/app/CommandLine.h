#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do by its command line. Brevlo is started
// without arguments to open its window; the few options it knows are
// answered before any window, lock or display is touched.
class CommandLine
{
public:
    enum class Action {
        Start,  // no option: open the window
        Help,  // print the usage, exit 0
        Version,  // print the version line, exit 0
        AddToMenu,  // write this installation's menu entry
        RemoveFromMenu,  // remove it
        Error,  // print the problem and the usage on stderr, exit 2
    };

    // Reads the arguments that follow the program's own name.
    static CommandLine parse(const QStringList &arguments);

    Action action() const { return m_action; }
    // For Error, what was wrong, in one line ("unknown option '--foo'").
    QString problem() const { return m_problem; }

    // The text that --help prints, ending in a line break.
    static QString usage();
    // "Brevlo 2.2.0", as the about box shows the version.
    static QString versionLine();

private:
    Action m_action = Action::Start;
    QString m_problem;
};
