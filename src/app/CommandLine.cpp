/*
 * Turns the command-line arguments into one action, or into an error with its message, and builds
 * the texts for help and version. Nothing is printed or carried out here; the result only tells
 * the caller what was asked.
 */
#include "app/CommandLine.h"

#include "app/AppGlobals.h"

// Any string that is not a known option is an error, so the list must come without the program's
// own name.
CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    bool help = false;
    QList<Action> actions;
    // Read in order, so that the first argument that is not understood is the
    // one reported; --help wins over every other option.
    for (const QString &argument : arguments) {
        Action action;
        if (argument == u"--help" || argument == u"-h") {
            help = true;
            continue;
        }
        if (argument == u"--version")
            action = Action::Version;
        else if (argument == u"--add-to-menu")
            action = Action::AddToMenu;
        else if (argument == u"--remove-from-menu")
            action = Action::RemoveFromMenu;
        else {
            // Returns at once, so "--help foo" is an error although help was already seen.
            result.m_action = Action::Error;
            result.m_problem = argument.startsWith(u'-')
                ? QStringLiteral("unknown option '%1'").arg(argument)
                : QStringLiteral("unexpected argument '%1': Brevlo opens no files").arg(argument);
            return result;
        }
        // A repeated option counts once: "--version --version" is still Version.
        if (!actions.contains(action))
            actions << action;
    }
    // Tested before the count, so "--help --version --add-to-menu" gives Help.
    if (help)
        result.m_action = Action::Help;
    else if (actions.size() > 1) {
        result.m_action = Action::Error;
        result.m_problem = QStringLiteral("only one option at a time");
    } else if (actions.size() == 1)
        result.m_action = actions.first();
    return result;
}

QString CommandLine::usage()
{
    // Spelled out separately from the comparisons in parse; a changed option needs both edited.
    return QStringLiteral("Usage: brevlo [OPTION]\n"
                          "Keeps short records and finds them as you type. Without an option it opens\n"
                          "its window; the records are kept in list.dat beside the program.\n"
                          "\n"
                          "  -h, --help            print this help and exit\n"
                          "      --version         print the version and exit\n"
                          "      --add-to-menu     add this installation to your desktop's menu\n"
                          "      --remove-from-menu\n"
                          "                        remove this installation's entry from the menu\n");
}

QString CommandLine::versionLine()
{
    // Unlike usage, ends without a line break.
    return ProgramTitle + u' ' + BuildVersionText();
}
