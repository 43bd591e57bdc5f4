// The uninstaller's work on folders of the test's own: which entries of the
// manifest it accepts, what it removes and what it never touches, what it
// tells the user, and that a link swapped in while it runs never leads it
// outside the installation.
#include "Uninstall.h"

#include "BuildConfig.h"

#include <QtTest>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
void write(const fs::path &file, const std::string &text = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every path below root, relative, sorted; links not followed.
QStringList tree(const fs::path &root)
{
    QStringList out;
    if (!fs::exists(root))
        return out;
    for (const auto &e : fs::recursive_directory_iterator(root))
        out << QString::fromStdString(e.path().lexically_relative(root).string());
    out.sort();
    return out;
}

// A small installation: the program, its texts, the uninstaller and the
// manifest, and the user's own files beside them.
const char *const kInstalled[] = {"brevlo", "Brevlo.txt", BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME,
                                  BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST};

void install(const fs::path &root)
{
    std::string manifest = "# installed\n";
    for (const char *f : kInstalled) {
        write(root / f);
        manifest += std::string(f) + "\n";
    }
    write(root / BREVLO_HELPER_DIR / BREVLO_INSTALL_MANIFEST, manifest);
    write(root / "list.dat", "records");
    write(root / "QZ.ini", "settings");
    write(root / "notes.txt", "mine");
    write(root / BREVLO_HELPER_DIR / "other-helper", "theirs");
}

fs::path uninstallerOf(const fs::path &root)
{
    return root / BREVLO_HELPER_DIR / BREVLO_UNINSTALLER_NAME;
}

// Runs fn as an unprivileged user when the test runs as root (for whom no
// permission is ever missing), and returns what it printed.
std::string asUnprivileged(const std::function<std::string()> &fn)
{
    if (geteuid() != 0)
        return fn();
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const std::string text = fn();
        if (::write(fds[1], text.data(), text.size()) != ssize_t(text.size()))
            _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the unprivileged run failed";
    return text;
}
}

class TestUninstaller : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    fs::path m_base;  // holds "install" and "outside"
    fs::path m_root;
    fs::path m_outside;

private slots:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        // A folder of its own for every row of a table.
        m_base = fs::path(m_tmp.path().toStdString()) / QTest::currentTestFunction()
            / (QTest::currentDataTag() ? QTest::currentDataTag() : "");
        m_root = m_base / "install";
        m_outside = m_base / "outside";
        fs::create_directories(m_root);
        write(m_outside / "victim", "keep me");
        // The uninstaller looks for menu entries of the user's; here only
        // in a folder of the test's own.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((m_base / "data").string()));
    }

    void safeEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("safe");
        QTest::newRow("file") << "brevlo" << true;
        QTest::newRow("file in a folder") << "helpers/VORPX.EXE" << true;
        QTest::newRow("name with blanks") << "my file.txt" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("up") << "../outside/victim" << false;
        QTest::newRow("up on the way") << "helpers/../../outside/victim" << false;
        QTest::newRow("dot") << "./brevlo" << false;
        QTest::newRow("folder") << "helpers/" << false;
        QTest::newRow("the records") << "list.dat" << false;
        QTest::newRow("the window settings") << "QZ.ini" << false;
        QTest::newRow("records in a folder") << "helpers/list.dat" << false;
    }
    void safeEntries()
    {
        QFETCH(QString, entry);
        QFETCH(bool, safe);
        QCOMPARE(Uninstall::isSafeEntry(entry.toStdString()), safe);
    }

    // The listed files go, and the folders that this leaves empty; the
    // user's files, a foreign file, a folder still in use and everything
    // outside the installation stay, also when reached through a link.
    void removesOnlyWhatIsListed()
    {
        for (const char *f : {"brevlo", "Brevlo.txt", "helpers/VORPX.EXE", "helpers/installed-files.txt",
                              "sub/deeper/file", "shared/ours"})
            write(m_root / f);
        write(m_root / "list.dat", "records");
        write(m_root / "QZ.ini", "settings");
        write(m_root / "shared/theirs", "foreign");
        fs::create_directory_symlink(m_outside, m_root / "link");
        fs::create_symlink(m_outside / "victim", m_root / "victimlink");
        fs::create_directories(m_root / "afolder");

        const std::vector<std::string> entries{
            "brevlo", "Brevlo.txt", "helpers/VORPX.EXE", "helpers/installed-files.txt", "sub/deeper/file",
            "shared/ours", "list.dat", "QZ.ini", "../outside/victim", "/" + (m_outside / "victim").relative_path().string(),
            "link/victim", "victimlink", "afolder", "gone/already"};
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, entries);

        QCOMPARE(tree(m_root), (QStringList{"QZ.ini", "afolder", "link", "list.dat", "shared", "shared/theirs"}));
        QCOMPARE(read(m_root / "list.dat"), std::string("records"));
        QCOMPARE(read(m_root / "QZ.ini"), std::string("settings"));
        QCOMPARE(read(m_outside / "victim"), std::string("keep me"));
        QCOMPARE(outcome.removed.size(), size_t(7));  // the link itself among them
        QVERIFY(outcome.failures.empty());
        QVERIFY(!outcome.rootRemoved);
    }

    void removesTheFolderItLeavesEmpty()
    {
        write(m_root / "brevlo");
        write(m_root / "helpers/VORPX.EXE");
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, {"brevlo", "helpers/VORPX.EXE"});
        QVERIFY(outcome.rootRemoved);
        QVERIFY(!fs::exists(m_root));
        QVERIFY(fs::exists(m_outside / "victim"));
    }

    void installationRoot_data()
    {
        QTest::addColumn<QString>("exeFolder");
        QTest::addColumn<QString>("helperDir");
        QTest::addColumn<QString>("root");  // empty: not an installation
        QTest::newRow("helpers") << "/opt/brevlo/helpers" << "helpers" << "/opt/brevlo";
        QTest::newRow("trailing slash") << "/opt/brevlo/helpers/" << "helpers" << "/opt/brevlo";
        QTest::newRow("two levels") << "/opt/brevlo/lib/helpers" << "lib/helpers" << "/opt/brevlo";
        QTest::newRow("another folder") << "/opt/brevlo/bin" << "helpers" << "";
        QTest::newRow("half of two levels") << "/opt/brevlo/helpers" << "lib/helpers" << "";
    }
    void installationRoot()
    {
        QFETCH(QString, exeFolder);
        QFETCH(QString, helperDir);
        QFETCH(QString, root);
        const auto found = Uninstall::installationRoot(exeFolder.toStdString(), helperDir.toStdString());
        QCOMPARE(found ? QString::fromStdString(found->string()) : QString(), root);
    }

    // The whole program: only the switch itself removes anything; the
    // list of files comes from the manifest beside the uninstaller.
    void run_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("removes");
        QTest::newRow("the switch") << QStringList{BREVLO_UNINSTALL_SWITCH} << 0 << true;
        QTest::newRow("no argument") << QStringList{} << 2 << false;
        QTest::newRow("another switch") << QStringList{"/REMOVX"} << 2 << false;
        QTest::newRow("other case") << QStringList{QString(BREVLO_UNINSTALL_SWITCH).toLower()} << 2 << false;
        QTest::newRow("switch and more") << QStringList{BREVLO_UNINSTALL_SWITCH, "x"} << 2 << false;
        QTest::newRow("more and switch") << QStringList{"x", BREVLO_UNINSTALL_SWITCH} << 2 << false;
    }
    void run()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(bool, removes);
        const fs::path helpers = m_root / BREVLO_HELPER_DIR;
        write(m_root / "brevlo");
        write(m_root / "list.dat");
        write(helpers / BREVLO_UNINSTALLER_NAME);
        write(helpers / BREVLO_INSTALL_MANIFEST,
              std::string("# comment\r\nbrevlo\r\n\r\n" BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME "\n"
                          BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST "\n"));
        const QStringList before = tree(m_root);

        std::vector<std::string> argv;
        for (const QString &a : args)
            argv.push_back(a.toStdString());
        std::ostringstream out, err;
        QCOMPARE(Uninstall::run(argv, helpers / BREVLO_UNINSTALLER_NAME, out, err), status);
        if (removes) {
            QCOMPARE(tree(m_root), QStringList{"list.dat"});
            QVERIFY(err.str().empty());
        } else {
            QCOMPARE(tree(m_root), before);
            QVERIFY(out.str().find("Usage: " BREVLO_UNINSTALLER_NAME " " BREVLO_UNINSTALL_SWITCH) == 0);
        }
    }

    // What the user is told, word for word: a full removal, and one that
    // a folder the user cannot write leaves incomplete.
    void reportOfAFullRemoval()
    {
        install(m_root);
        const Uninstall::Report result = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(m_root));
        const std::string root = fs::canonical(m_root).string();
        QCOMPARE(result.status, 0);
        QCOMPARE(result.text(),
                 "Brevlo has been removed from " + root + ".\n\n"
                 "Removed:\n"
                 "  brevlo\n  Brevlo.txt\n  " BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME "\n"
                 "  " BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST "\n\n"
                 "Kept in " + root + ":\n"
                 "  QZ.ini (your window settings)\n"
                 "  " BREVLO_HELPER_DIR "/other-helper (not installed by Brevlo)\n"
                 "  list.dat (your records)\n"
                 "  notes.txt (not installed by Brevlo)\n");
        QCOMPARE(tree(m_root), (QStringList{"QZ.ini", BREVLO_HELPER_DIR, BREVLO_HELPER_DIR "/other-helper",
                                            "list.dat", "notes.txt"}));
    }

    void reportOfAnEmptiedFolder()
    {
        for (const char *f : kInstalled)
            write(m_root / f);
        write(m_root / "icons/hicolor/16x16/apps/brevlo.png");
        std::vector<std::string> entries(std::begin(kInstalled), std::end(kInstalled));
        entries.push_back("icons/hicolor/16x16/apps/brevlo.png");
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, entries);
        const std::string text = Uninstall::describe(m_root, outcome, {}).text();
        QVERIFY(outcome.complete());
        // Of the folders, only the outermost ones are named.
        QVERIFY2(text.find("\n  icons/hicolor/16x16/apps/brevlo.png\n"
                           "  " BREVLO_HELPER_DIR "/ (the folder, which was left empty)\n"
                           "  icons/ (the folder, which was left empty)\n"
                           "  the folder " + m_root.string() + " itself, which was left empty\n")
                     != std::string::npos, text.c_str());
        QVERIFY(!fs::exists(m_root));
    }

    void reportOfAPartialRemoval()
    {
        install(m_root);
        fs::remove(m_root / BREVLO_HELPER_DIR / "other-helper");
        // The program folder cannot be written, the helper folder can.
        fs::permissions(m_tmp.path().toStdString(), fs::perms(0755));
        fs::permissions(m_base, fs::perms(0755));
        fs::permissions(m_root / BREVLO_HELPER_DIR, fs::perms(0777));
        fs::permissions(m_root, fs::perms(0555));
        const fs::path exe = uninstallerOf(m_root);
        const std::string text = asUnprivileged([exe] {
            const Uninstall::Report r = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, exe);
            return std::to_string(r.status) + "\n" + r.text();
        });
        fs::permissions(m_root, fs::perms(0755));
        const std::string root = fs::canonical(m_root).string();
        QCOMPARE(text,
                 "1\nThe removal of Brevlo from " + root + " is incomplete: 2 files and 1 folder could not be removed.\n\n"
                 "Could not remove:\n"
                 "  brevlo: Permission denied\n  Brevlo.txt: Permission denied\n  " BREVLO_HELPER_DIR "/: Permission denied\n\n"
                 "Removed:\n"
                 "  " BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME "\n"
                 "  " BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST "\n\n"
                 "Kept in " + root + ":\n"
                 "  QZ.ini (your window settings)\n"
                 "  list.dat (your records)\n"
                 "  notes.txt (not installed by Brevlo)\n");
    }

    void reportOfEntriesLeftAlone()
    {
        write(m_root / "brevlo");
        write(m_root / "list.dat");
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, {"brevlo", "../outside/victim"});
        const std::string text = Uninstall::describe(m_root, outcome, {}).text();
        QVERIFY(!outcome.complete());
        QVERIFY2(text.rfind("The removal of Brevlo from " + m_root.string()
                                + " is incomplete: 1 entry of the list of installed files was left alone.\n\n"
                                  "Left alone:\n  ../outside/victim (not a file of the installation)\n\n"
                                  "Removed:\n  brevlo\n", 0) == 0, text.c_str());
    }

    // A manifest that is not a small regular file is not read at all, and
    // then nothing is removed; the report says what it is instead.
    void tamperedManifest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("link to /dev/zero") << "zero" << "is a link, not a file";
        QTest::newRow("link to a good list") << "link" << "is a link, not a file";
        QTest::newRow("pipe") << "fifo" << "is a pipe, not a file";
        QTest::newRow("folder") << "folder" << "is a folder, not a file";
        QTest::newRow("huge") << "huge" << "is far too large for a list of installed files (1048577 bytes)";
        QTest::newRow("missing") << "missing" << "No such file or directory";
        QTest::newRow("empty") << "empty" << "lists no files";
    }
    void tamperedManifest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        install(m_root);
        const fs::path manifest = m_root / BREVLO_HELPER_DIR / BREVLO_INSTALL_MANIFEST;
        const std::string good = read(manifest);
        fs::remove(manifest);
        if (kind == "zero")
            fs::create_symlink("/dev/zero", manifest);
        else if (kind == "link") {
            write(m_outside / "list", good);
            fs::create_symlink(m_outside / "list", manifest);
        } else if (kind == "fifo")
            QCOMPARE(mkfifo(manifest.c_str(), 0600), 0);
        else if (kind == "folder")
            fs::create_directory(manifest);
        else if (kind == "huge")
            write(manifest, good + std::string(size_t(Uninstall::MaxManifestBytes) + 1 - good.size(), '#'));
        else if (kind == "empty")
            write(manifest, "# nothing\n");
        const QStringList before = tree(m_root);

        const Uninstall::Report result = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(m_root));
        QCOMPARE(result.status, 1);
        QCOMPARE(QString::fromStdString(result.headline),
                 QString::fromStdString("Nothing was removed: the list of installed files, " + manifest.string()
                                        + ", ") + problem + ".");
        QCOMPARE(tree(m_root), before);
        QCOMPARE(read(m_outside / "victim"), std::string("keep me"));
    }

    // A folder of the installation is swapped for a link to a folder
    // outside, over and over, while the removal runs: whatever the timing,
    // nothing outside is ever removed.
    void swapRaceNeverLeadsOutside()
    {
        write(m_outside / "file", "outside");
        const fs::path sub = m_root / "sub", link = m_root / "sublink";
        fs::create_directory(sub);
        fs::create_directory_symlink(m_outside, link);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop)
                renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        });
        int removedInside = 0;
        for (int i = 0; i < 3000 && fs::exists(m_outside / "file"); ++i) {
            // The installed file, in whichever of the two names is the folder.
            // (made through the folder itself, never through the link).
            for (const fs::path &p : {sub, link}) {
                const int dir = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                if (dir < 0)
                    continue;
                const int f = openat(dir, "file", O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (f >= 0)
                    close(f);
                close(dir);
            }
            const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, {"sub/file"});
            removedInside += int(outcome.removed.size());
        }
        stop = true;
        swapper.join();
        QCOMPARE(read(m_outside / "file"), std::string("outside"));
        QCOMPARE(read(m_outside / "victim"), std::string("keep me"));
        QVERIFY(removedInside > 0);  // the race was really run
    }

    void desktopExecProgram_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/opt/brevlo/brevlo" << "/opt/brevlo/brevlo";
        QTest::newRow("with arguments") << "/opt/brevlo/brevlo %f --x" << "/opt/brevlo/brevlo";
        QTest::newRow("quoted blank") << "\"/opt/my brevlo/brevlo\" %U" << "/opt/my brevlo/brevlo";
        QTest::newRow("quoted escapes") << "\"/opt/a\\\\$b\\\\\\\\c\\\\\"d/brevlo\"" << "/opt/a$b\\c\"d/brevlo";
        QTest::newRow("percent") << "\"/opt/100%%/brevlo\"" << "/opt/100%/brevlo";
        QTest::newRow("space escape separates") << "/opt/a\\sb/brevlo" << "/opt/a";
        QTest::newRow("leading blanks") << "   brevlo" << "brevlo";
        QTest::newRow("unclosed quote") << "\"/opt/brevlo" << "";
        QTest::newRow("empty") << "" << "";
    }
    void desktopExecProgram()
    {
        QFETCH(QString, exec);
        QFETCH(QString, program);
        QCOMPARE(QString::fromStdString(Uninstall::desktopExecProgram(exec.toStdString())), program);
    }

    // A desktop entry that the user copied into the applications folder and
    // that starts this installation is named; others are not.
    void namesTheUsersMenuEntry()
    {
        const fs::path root = m_base / "my $brevlo";
        install(root);
        const fs::path apps = m_base / "data" / "applications";
        write(apps / "brevlo.desktop",
              "[Desktop Entry]\nType=Application\nName=Brevlo\nExec=\"" + root.string() + "/brevlo\"\n");
        // Written as the installation writes its own: quoted, "$" escaped.
        std::string escaped = (root / "helpers/../brevlo").string();
        escaped.replace(escaped.find('$'), 1, "\\\\$");
        write(apps / "sub" / "copy.desktop", "[Desktop Entry]\nExec=\"" + escaped + "\" %f\n");
        write(apps / "other.desktop", "[Desktop Entry]\nExec=/opt/other/brevlo\n");
        write(apps / "relative.desktop", "[Desktop Entry]\nExec=brevlo\n");
        write(apps / "action.desktop", "[Desktop Entry]\nExec=/opt/x\n[Desktop Action y]\nExec=" + root.string() + "/brevlo\n");
        write(apps / "notes.txt", "Exec=" + root.string() + "/brevlo\n");
        const Uninstall::Report result = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(root));
        QCOMPARE(result.status, 0);
        const std::string tail = "These menu entries, which you added, start this installation and no longer work; "
                                 "you can remove them:\n  " + (apps / "brevlo.desktop").string() + "\n  "
                                 + (apps / "sub" / "copy.desktop").string() + "\n";
        QVERIFY2(result.details.size() >= tail.size()
                     && result.details.compare(result.details.size() - tail.size(), tail.size(), tail) == 0,
                 result.details.c_str());
        QVERIFY(fs::exists(apps / "brevlo.desktop"));  // the user's own, left to the user
    }

    // Without its manifest, or away from an installation's helper folder,
    // it removes nothing and says why.
    void refusesWithoutItsInstallation()
    {
        write(m_root / "brevlo");
        write(m_root / BREVLO_HELPER_DIR / BREVLO_UNINSTALLER_NAME);
        write(m_root / "elsewhere" / BREVLO_INSTALL_MANIFEST, "brevlo\n");
        const QStringList before = tree(m_root);
        for (const fs::path &exe : {m_root / BREVLO_HELPER_DIR / BREVLO_UNINSTALLER_NAME,
                                    m_root / "elsewhere" / BREVLO_UNINSTALLER_NAME}) {
            std::ostringstream out, err;
            QCOMPARE(Uninstall::run({BREVLO_UNINSTALL_SWITCH}, exe, out, err), 1);
            QVERIFY2(err.str().rfind("Nothing was removed: ", 0) == 0, err.str().c_str());
            QCOMPARE(tree(m_root), before);
        }
    }
};

QTEST_APPLESS_MAIN(TestUninstaller)
#include "tst_uninstaller.moc"
