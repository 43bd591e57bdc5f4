// The per-installation menu entry: its name, the escapes of its values, the
// text made from the template, and adding and removing it in a folder of
// the test's own, where only the installation's own entry is ever replaced
// or removed.
#include "app/MenuEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A missing or unreadable file reads as empty bytes, the same as an empty file, so a caller that
// must tell them apart has to check for emptiness first, as entryFromTemplate does.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// QVERIFY here leaves only this helper when the open fails: the failure is recorded, but the
// calling test goes on with its next line. Existing content is replaced, not appended to.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
QStringList entriesIn(const QString &folder)
{
    // Hidden and System make dot files and dangling links show up too, so a leftover beside the
    // entry would fail the comparisons. Sorting by name gives the lists a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}
// The values of `key` in the [Desktop Entry] group of `text`.
QStringList valuesOf(const QByteArray &text, const QString &key)
{
    QStringList values;
    for (const QString &line : QString::fromUtf8(text).split(u'\n')) {
        // The '=' belongs to the prefix, so "Name" does not pick up "Name[de]=". A key written
        // twice gives two values, which is how a comparison with a one-element list also proves
        // that the key occurs once.
        if (line.startsWith(key + u'='))
            values << line.mid(key.size() + 1);
    }
    return values;
}
}

// Qt Test runs the private slots and pairs each test with the slot of the same name plus "_data",
// so the two must be renamed together. The tests that write files each make their own temporary
// folder and share no state.
class TestMenuEntry : public QObject
{
    Q_OBJECT

private slots:
    void fileName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/opt/Brevlo"
                               << "net.brevlo.Brevlo-41d9bfe9.desktop";
        // The same digits as the row above: a trailing slash must not give one installation two
        // names, and so two entries.
        QTest::newRow("trailing slash") << "/opt/Brevlo/"
                                        << "net.brevlo.Brevlo-41d9bfe9.desktop";
        QTest::newRow("blank") << "/home/ann/My Brevlo"
                               << "net.brevlo.Brevlo-c7ef8fe2.desktop";
    }
    void fileName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(MenuEntry::fileName(folder), name);
    }

    // The two expected columns are separate layers. "escaped" is the escape of any string value;
    // "execArgument" is the quoting of a program argument alone, before the string escape is put
    // on top of it.
    void escapes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<QString>("execArgument");
        QTest::newRow("plain") << "/opt/b"
                               << "/opt/b"
                               << "\"/opt/b\"";
        QTest::newRow("blank") << "/a b/c"
                               << "/a b/c"
                               << "\"/a b/c\"";
        QTest::newRow("quote") << "/a\"b"
                               << "/a\"b"
                               << "\"/a\\\"b\"";
        QTest::newRow("dollar") << "/a$HOME"
                                << "/a$HOME"
                                << "\"/a\\$HOME\"";
        QTest::newRow("backquote") << "/a`x`"
                                   << "/a`x`"
                                   << "\"/a\\`x\\`\"";
        // The value is /a\b with one backslash. Both layers double it, each for its own reason, so
        // an Exec line that goes through both ends up with four.
        QTest::newRow("backslash") << "/a\\b"
                                   << "/a\\\\b"
                                   << "\"/a\\\\b\"";
        // A percent sign starts a field code in an Exec line, so it is doubled there; in a plain
        // string value it has no meaning and stays single.
        QTest::newRow("percent") << "/100%f"
                                 << "/100%f"
                                 << "\"/100%%f\"";
        QTest::newRow("single quote, semicolon") << "/it's;x"
                                                 << "/it's;x"
                                                 << "\"/it's;x\"";
        // The quoting leaves line breaks and tabs as they are, since the string escape applied
        // afterwards turns them into \n, \t and \r.
        QTest::newRow("line break, tab") << "a\nb\tc\r"
                                         << "a\\nb\\tc\\r"
                                         << "\"a\nb\tc\r\"";
        // Blanks after the '=' are not part of a value, so a leading one must be written as \s to
        // survive; the "blank" row shows that one inside the value stays as it is.
        QTest::newRow("leading blank") << " x"
                                       << "\\sx"
                                       << "\" x\"";
    }
    void escapes()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        QFETCH(QString, execArgument);
        QCOMPARE(MenuEntry::escapeString(value), escaped);
        QCOMPARE(MenuEntry::unescapeString(escaped), value);
        QCOMPARE(MenuEntry::execArgument(value), execArgument);
    }

    void unusableFolders_data()
    {
        // The folder is given in bytes, not as a QString, because a Linux path need not be valid
        // UTF-8 and the refusal of such a path is part of what is tested.
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << QByteArray("/opt/Brevlo") << true;
        QTest::newRow("UTF-8") << QByteArray("/home/j\xc3\xb6rg/Brevlo") << true;
        // The byte f6 begins no valid UTF-8 sequence, while the row above spells the same letter
        // as c3 b6.
        QTest::newRow("Latin-1") << QByteArray("/home/j\xf6rg/Brevlo") << false;
        QTest::newRow("line break") << QByteArray("/tmp/a\nb") << false;
        QTest::newRow("relative") << QByteArray("Brevlo") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void unusableFolders()
    {
        QFETCH(QByteArray, folder);
        QFETCH(bool, usable);
        // An empty reason means that the folder can be used.
        QCOMPARE(MenuEntry::unusableFolderReason(folder).isEmpty(), usable);
    }

    // The built-in template is the shipped file; the entry made from it
    // keeps every key but the three paths, which name the installation,
    // and adds the installation key once.
    void entryFromTemplate()
    {
        const QByteArray shipped = readAll(QStringLiteral(BREVLO_DATA_DIR "/net.brevlo.Brevlo.desktop"));
        // Without this check, an unreadable shipped file and an empty built-in template would
        // compare as equal.
        QVERIFY(!shipped.isEmpty());
        QCOMPARE(MenuEntry::builtInTemplate(), shipped);

        // The folder is /srv/a b\c $d: a blank, a backslash and a dollar sign, which the two
        // layers treat differently. It is passed on with a trailing slash, which must not appear
        // in the installation key.
        const QString folder = QStringLiteral("/srv/a b\\c $d");
        const QByteArray text = MenuEntry::entryText(folder + u'/', shipped);
        QCOMPARE(valuesOf(text, "Exec"), QStringList{"\"/srv/a b\\\\\\\\c \\\\$d/brevlo\""});
        // A path value takes the string escape only: no quotes, the backslash doubled once, the
        // dollar sign bare.
        QCOMPARE(valuesOf(text, "TryExec"), QStringList{"/srv/a b\\\\c $d/brevlo"});
        QCOMPARE(valuesOf(text, "Icon"), QStringList{"/srv/a b\\\\c $d/icons/hicolor/256x256/apps/brevlo.png"});
        QCOMPARE(valuesOf(text, MenuEntry::InstallationKey), QStringList{"/srv/a b\\\\c $d"});
        QCOMPARE(MenuEntry::installationOf(text), folder);
        for (const char *key :
             {"Type", "Name", "Comment", "Keywords", "Categories", "StartupWMClass", "Terminal"})
            QCOMPARE(valuesOf(text, key), valuesOf(shipped, key));
        // The loop above would also pass if both texts lacked the key, so its value is pinned
        // here.
        QCOMPARE(valuesOf(text, "StartupWMClass"), QStringList{"Brevlo"});
        // Made again from its own text, it comes out the same.
        QCOMPARE(MenuEntry::entryText(folder, text.mid(text.indexOf("[Desktop Entry]"))), text);
    }

    void installationKeyOnlyInMainGroup()
    {
        QCOMPARE(MenuEntry::installationOf("[Desktop Action x]\nX-Brevlo-Installation=/a\n"), QString());
        // The carriage return must not become part of the group name or the value, and \s comes
        // back as a blank.
        QCOMPARE(MenuEntry::installationOf("[Desktop Entry]\r\nX-Brevlo-Installation=/a\\sb\r\n"),
                 QStringLiteral("/a b"));
    }

    void applicationsFolder_data()
    {
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("folder");
        QTest::newRow("XDG_DATA_HOME") << QByteArray("/x/data/") << QByteArray("/home/u")
                                       << "/x/data/applications";
        // An empty XDG_DATA_HOME counts as none, and the folder falls back to the one below HOME.
        QTest::newRow("unset") << QByteArray() << QByteArray("/home/u") << "/home/u/.local/share/applications";
        QTest::newRow("relative is ignored")
            << QByteArray("data") << QByteArray("/home/u/") << "/home/u/.local/share/applications";
        QTest::newRow("nothing known") << QByteArray() << QByteArray() << QString();
    }
    void applicationsFolder()
    {
        QFETCH(QByteArray, dataHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        const QByteArray savedData = qgetenv("XDG_DATA_HOME"), savedHome = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", dataHome);
        qputenv("HOME", home);
        // The result is kept until the environment is put back, because a failing QCOMPARE returns
        // at once and would leave the changed variables to the tests that follow.
        const QString got = MenuEntry::applicationsFolder();
        qputenv("XDG_DATA_HOME", savedData);
        qputenv("HOME", savedHome);
        QCOMPARE(got, folder);
    }

    // Added into a folder that does not exist yet; added again, the one
    // entry is replaced; removed, it is gone and nothing else is.
    void addReplaceRemove()
    {
        QTemporaryDir dir;
        const QString apps = dir.path() + QStringLiteral("/share/applications");
        // This program folder is never created: adding and removing work from its path alone.
        const QByteArray folder = QFile::encodeName(dir.path() + QStringLiteral("/Brevlo"));
        const QString path = apps + u'/' + MenuEntry::fileName(QString::fromUtf8(folder));

        MenuEntry::Outcome outcome = MenuEntry::add(folder, apps);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QVERIFY(outcome.message.startsWith(u"Added"));
        QVERIFY(outcome.message.endsWith(path));
        QCOMPARE(entriesIn(apps), QStringList{MenuEntry::fileName(QString::fromUtf8(folder))});
        const QByteArray first = readAll(path);
        QCOMPARE(MenuEntry::installationOf(first), QString::fromUtf8(folder));

        writeAll(apps + QStringLiteral("/other.desktop"), "[Desktop Entry]\nExec=other\n");
        // The edited entry still holds the installation key, so it counts as the installation's
        // own and may be replaced.
        writeAll(path, first + "Name[de]=edited\n");
        outcome = MenuEntry::add(folder, apps);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QVERIFY(outcome.message.startsWith(u"Replaced"));
        // Replacing writes the whole entry anew; the added line is gone, not merged.
        QCOMPARE(readAll(path), first);
        QCOMPARE(entriesIn(apps).size(), 2);

        outcome = MenuEntry::remove(folder, apps);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QVERIFY(outcome.message.startsWith(u"Removed"));
        QCOMPARE(entriesIn(apps), QStringList{"other.desktop"});

        // Nothing left to remove is no failure.
        outcome = MenuEntry::remove(folder, apps);
        QVERIFY(outcome.ok);
        QVERIFY(outcome.message.contains(u"has no menu entry"));
    }

    // A file of the entry's name that is not this installation's own is
    // neither replaced nor removed, and the user is told why.
    void foreignFilesAreLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: a link to a file
        QTest::addColumn<bool>("addChanges");
        QTest::newRow("another installation's")
            << QByteArray("[Desktop Entry]\nX-Brevlo-Installation=/elsewhere\n") << false;
        QTest::newRow("a link") << QByteArray() << false;
        // An entry without the key, as an older program left it, is
        // replaced, but never removed.
        QTest::newRow("no installation key") << QByteArray("[Desktop Entry]\nExec=x\n") << true;
    }
    void foreignFilesAreLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, addChanges);
        QTemporaryDir dir;
        const QString apps = dir.path();
        const QByteArray folder = QFile::encodeName(dir.path() + QStringLiteral("/Brevlo"));
        const QString path = apps + u'/' + MenuEntry::fileName(QString::fromUtf8(folder));
        const QString target = dir.path() + QStringLiteral("/target.desktop");
        if (content.isEmpty()) {
            // The link's target names this very installation, so a check of the content alone
            // would accept it; the refusal has to come from its being a link.
            writeAll(target, "[Desktop Entry]\nX-Brevlo-Installation=" + folder + "\n");
            QVERIFY(QFile::link(target, path));
        } else {
            writeAll(path, content);
        }
        const QByteArray before = readAll(path);

        // Removal is tried before adding, since adding gives the row without a key its
        // installation key, after which the entry could be removed.
        MenuEntry::Outcome outcome = MenuEntry::remove(folder, apps);
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.message.contains(path), qPrintable(outcome.message));
        QCOMPARE(readAll(path), before);
        QVERIFY(QFileInfo(path).isSymLink() == content.isEmpty());

        outcome = MenuEntry::add(folder, apps);
        QCOMPARE(outcome.ok, addChanges);
        // Reading follows the link, so for that row this also shows that nothing was written
        // through it into the target.
        QCOMPARE(readAll(path) != before, addChanges);
        QVERIFY(QFileInfo(path).isSymLink() == content.isEmpty());
    }

    void unusableFolderIsRefused()
    {
        QTemporaryDir dir;
        const MenuEntry::Outcome outcome = MenuEntry::add(QByteArray("/tmp/j\xf6rg"), dir.path());
        QVERIFY(!outcome.ok);
        QVERIFY(outcome.message.contains(u"UTF-8"));
        // The refusal comes before anything is written to the menu folder.
        QVERIFY(entriesIn(dir.path()).isEmpty());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMenuEntry)
#include "tst_menuentry.moc"
