// The uninstaller's work on folders of the test's own: which entries of the
// manifest it accepts, what it removes and what it never touches.
#include "Uninstall.h"

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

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
        m_base = fs::path(m_tmp.path().toStdString()) / QTest::currentTestFunction();
        m_root = m_base / "install";
        m_outside = m_base / "outside";
        fs::create_directories(m_root);
        write(m_outside / "victim", "keep me");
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
            QVERIFY(err.str().find("nothing was removed") != std::string::npos);
            QCOMPARE(tree(m_root), before);
        }
    }
};

QTEST_APPLESS_MAIN(TestUninstaller)
#include "tst_uninstaller.moc"
