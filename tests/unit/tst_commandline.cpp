// The command line: which arguments start the window, which are answered
// on the spot and which are refused; and which display servers a start has
// to find before Qt is asked to open one.
#include "app/CommandLine.h"
#include "platform/DisplayServer.h"

#include <QtTest>

using Action = CommandLine::Action;
// Lets a test column and QFETCH carry an Action. The macro specialises a Qt template, so it has to
// stand at global scope, outside the class and any namespace.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one run of parse(). The list holds the arguments without the program's name: an
    // empty one means Start.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("problem");
        QTest::newRow("none") << QStringList{} << Action::Start << QString();
        QTest::newRow("help") << QStringList{"--help"} << Action::Help << QString();
        QTest::newRow("short help") << QStringList{"-h"} << Action::Help << QString();
        QTest::newRow("version") << QStringList{"--version"} << Action::Version << QString();
        QTest::newRow("add") << QStringList{"--add-to-menu"} << Action::AddToMenu << QString();
        QTest::newRow("remove") << QStringList{"--remove-from-menu"} << Action::RemoveFromMenu << QString();
        // Repeating the same option is no conflict; only two different actions are, as in the row
        // "two actions".
        QTest::newRow("repeated") << QStringList{"--version", "--version"} << Action::Version << QString();
        // Help overrides the other actions wherever it stands, so this mix gives Help and not
        // "only one option at a time".
        QTest::newRow("help wins") << QStringList{"--version", "--help", "--add-to-menu"} << Action::Help
                                   << QString();
        QTest::newRow("two actions") << QStringList{"--add-to-menu", "--remove-from-menu"} << Action::Error
                                     << QStringLiteral("only one option at a time");
        QTest::newRow("unknown") << QStringList{"--versoin"} << Action::Error
                                 << QStringLiteral("unknown option '--versoin'");
        // An unknown option is refused even when a valid --help follows it.
        QTest::newRow("unknown before help")
            << QStringList{"-x", "--help"} << Action::Error << QStringLiteral("unknown option '-x'");
        // The argument is matched whole, with no splitting at the equals sign, and quoted back
        // whole in the message.
        QTest::newRow("with a value") << QStringList{"--version=2"} << Action::Error
                                      << QStringLiteral("unknown option '--version=2'");
        QTest::newRow("case") << QStringList{"--HELP"} << Action::Error
                              << QStringLiteral("unknown option '--HELP'");
        // The message names the first argument refused; "offscreen" after it is not mentioned.
        QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << Action::Error
                                         << QStringLiteral("unknown option '-platform'");
        QTest::newRow("a file") << QStringList{"list.dat"} << Action::Error
                                << QStringLiteral("unexpected argument 'list.dat': Brevlo opens no files");
        // An empty argument counts as a stray file name, unlike an empty list, which starts the
        // window.
        QTest::newRow("empty") << QStringList{""} << Action::Error
                               << QStringLiteral("unexpected argument '': Brevlo opens no files");
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, problem);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action(), action);
        // Compared in every row, so an accepted command line must also leave the problem text
        // empty.
        QCOMPARE(line.problem(), problem);
    }

    // The usage names every option the parser takes, each at the start of
    // its own line, and ends in a line break.
    void usageListsEveryOption()
    {
        const QString usage = CommandLine::usage();
        QVERIFY(usage.startsWith(u"Usage: brevlo [OPTION]\n"));
        QVERIFY(usage.endsWith(u'\n'));
        for (const char *option : {"--help", "--version", "--add-to-menu", "--remove-from-menu"}) {
            // With MultilineOption, ^ and $ match at each line. The option must be indented, may
            // follow "-h, " and must end at a space or the line's end, so a longer name that
            // merely begins with it does not count.
            const QRegularExpression line(QStringLiteral("^ +(-h, )?%1( |$)").arg(QLatin1String(option)),
                                          QRegularExpression::MultilineOption);
            QVERIFY2(line.match(usage).hasMatch(), option);
            // The reverse check: what the usage names, the parser must accept.
            QCOMPARE(CommandLine::parse({QLatin1String(option)}).action() == Action::Error, false);
        }
    }

    void versionLine()
    {
        // Three numeric parts are required: "Brevlo 1.2.3" matches, "Brevlo 1.2" and "Brevlo
        // 1.2.3-rc" do not. The $ would still allow one final line break.
        QVERIFY(QRegularExpression(QStringLiteral("^Brevlo [0-9]+\\.[0-9]+\\.[0-9]+$"))
                    .match(CommandLine::versionLine())
                    .hasMatch());
    }

    void neededDisplay_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("default") << QByteArray() << true << true << true;
        // Only spaces count as no platform named, with the same result as the empty default.
        QTest::newRow("blank") << QByteArray("  ") << true << true << true;
        QTest::newRow("xcb") << QByteArray("xcb") << true << true << false;
        // What follows the colon is options for the platform and does not change which server is
        // needed.
        QTest::newRow("xcb with options") << QByteArray("xcb:nograb") << true << true << false;
        QTest::newRow("wayland") << QByteArray("wayland") << true << false << true;
        QTest::newRow("wayland-egl") << QByteArray("wayland-egl") << true << false << true;
        // Names are separated by semicolons, and each adds the server it needs.
        QTest::newRow("list") << QByteArray("wayland;xcb") << true << true << true;
        QTest::newRow("offscreen") << QByteArray("offscreen") << false << false << false;
        QTest::newRow("vnc with options") << QByteArray("vnc:size=800x600") << false << false << false;
        // One name that needs no display server switches the check off for the whole list.
        QTest::newRow("list with offscreen") << QByteArray("xcb;offscreen") << false << true << false;
    }
    void neededDisplay()
    {
        QFETCH(QByteArray, platform);
        QFETCH(bool, check);
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        const DisplayServer::Needed needed = DisplayServer::neededFor(platform);
        QCOMPARE(needed.check, check);
        // Without a check the two server flags carry no meaning, so their columns are ignored in
        // rows such as "list with offscreen".
        if (check) {
            QCOMPARE(needed.x11, x11);
            QCOMPARE(needed.wayland, wayland);
        }
    }
};

// Runs with a QCoreApplication, so these tests need no display themselves.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
