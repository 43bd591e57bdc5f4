// The uninstaller's work on folders of the test's own: which entries of the
// manifest it accepts, what it removes and what it never touches (the
// user's records, settings and the copies kept of them), the menu entry it
// removes and the ones it keeps, what it tells the user, and that a link
// swapped in while it runs never leads it outside the installation.
#include "Uninstall.h"

#include "BuildConfig.h"

#include <QScopeGuard>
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
// Creates the missing parent folders first, so a caller can name a file deep in a tree that does
// not exist yet. An existing file is replaced, which install() relies on when it writes the
// manifest a second time.
void write(const fs::path &file, const std::string &text = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing the result with a known
// non-empty text also proves that the file still exists.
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
    // A root that has been removed gives an empty list instead of the exception the iterator would
    // throw.
    if (!fs::exists(root))
        return out;
    // The iterator lists a link to a folder as an entry but does not go into it, so nothing from
    // outside root ever shows up in a result.
    for (const auto &e : fs::recursive_directory_iterator(root))
        out << QString::fromStdString(e.path().lexically_relative(root).string());
    // The iteration order is unspecified, so exact comparisons need the sort. It is case
    // sensitive: "QZ.ini" comes before "afolder" and "list.dat".
    out.sort();
    return out;
}

// A small installation: the program, its texts, the uninstaller and the
// manifest, and the user's own files beside them.
const char *const kInstalled[] = {"brevlo", "Brevlo.txt", BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME,
                                  BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST};

// Fills root with the files of kInstalled and with four files that the manifest does not list.
// These four are what a removal has to leave behind, so after a full removal root itself still
// exists.
void install(const fs::path &root)
{
    std::string manifest = "# installed\n";
    // The loop also creates the manifest, with a placeholder as its content. The real list is
    // complete only after the last round and is written over it below.
    for (const char *f : kInstalled) {
        write(root / f);
        manifest += std::string(f) + "\n";
    }
    write(root / BREVLO_HELPER_DIR / BREVLO_INSTALL_MANIFEST, manifest);
    write(root / "list.dat", "records");
    write(root / "QZ.ini", "settings");
    write(root / "notes.txt", "mine");
    // An unlisted file inside the helper folder keeps that folder from becoming empty. Tests that
    // need the folder to go delete this file first or do not use install().
    write(root / BREVLO_HELPER_DIR / "other-helper", "theirs");
}

// The path given to perform() as the running executable. The file there is a dummy; the
// uninstaller's code runs in the test's own process, or in its forked child, and finds the
// installation from this path.
fs::path uninstallerOf(const fs::path &root)
{
    return root / BREVLO_HELPER_DIR / BREVLO_UNINSTALLER_NAME;
}

// Runs fn as an unprivileged user when the test runs as root (for whom no
// permission is ever missing), and returns what it printed.
std::string asUnprivileged(const std::function<std::string()> &fn)
{
    // Without root rights fn runs right here, in the test process, so anything global that fn
    // changes it must also put back.
    if (geteuid() != 0)
        return fn();
    // As root the work happens in a forked child, which shares no memory with the test afterwards.
    // The pipe is the way its text comes back, which is why fn returns one string.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The group has to be changed first: once the user id is given up, the process no longer
        // has the right to change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const std::string text = fn();
        // The global write() is named with "::" because the helper of the same name in this
        // namespace hides it; the same goes for read() below.
        if (::write(fds[1], text.data(), text.size()) != ssize_t(text.size()))
            _exit(4);
        // _exit() skips destructors and exit handlers. With a normal exit the child could delete
        // the temporary folder that the parent still uses, or flush the parent's buffered output a
        // second time.
        _exit(0);
    }
    // The parent's copy of the writing end must be closed before reading. While it is open the
    // pipe never reports its end, and the loop below would wait forever.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting for the child. In the other order, a text larger than the
    // pipe's buffer would block the child in its write while the parent waits for it to exit.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Covers a child killed by a signal as well as exit codes 3 (rights not given up) and 4 (text
    // not written in full). The fixed text matches no expected report, so the calling test fails
    // visibly.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the unprivileged run failed";
    return text;
}
}

// Tests Uninstall from its parts up to the whole: the text functions parseManifest(),
// isSafeEntry(), installationRoot() and desktopExecProgram(), then removeInstallation() with its
// Outcome, then perform() and run(), which produce the Report and the printed text. QtTest calls
// init() before each row, and a slot named like a test with "_data" added supplies that test's
// table. The temporary folder is shared by the whole run, so the rows are kept apart by the
// subfolders that init() makes.
class TestUninstaller : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    fs::path m_base;  // holds "install" and "outside"
    // The installation under test. init() creates it empty; the tests put the files in.
    fs::path m_root;
    // A sibling of the installation, so that an entry such as "../outside/victim" leads to a file
    // that really exists and would be lost if the entry were followed.
    fs::path m_outside;

private slots:
    // Runs before each test function and again before each row of its table. The environment
    // variable it sets holds for the whole process and is inherited by the child of
    // asUnprivileged().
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

    // The manifest's text split into entries: nothing is judged here, and
    // no text, however odd, is refused.
    void parseManifest_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("lines") << QByteArray("brevlo\nhelpers/VORPX.EXE\n")
                               << QStringList{"brevlo", "helpers/VORPX.EXE"};
        QTest::newRow("CRLF") << QByteArray("brevlo\r\nBrevlo.txt\r\n") << QStringList{"brevlo", "Brevlo.txt"};
        QTest::newRow("no last line end") << QByteArray("a\nb") << QStringList{"a", "b"};
        // What is dropped is a line with no characters, after its CR LF or LF is taken off, and a
        // line starting with "#". A line holding a single blank is neither, so it comes out as the
        // entry " ".
        QTest::newRow("comments, empty lines") << QByteArray("# x\n\n\r\n#\nb\n \n") << QStringList{"b", " "};
        // The "#" counts only as the very first character: "a#b" stays whole, and " #c" starts
        // with a blank and is an entry too.
        QTest::newRow("comment only at the start") << QByteArray("a#b\n #c\n") << QStringList{"a#b", " #c"};
        // A CR belongs to the line end only directly before the LF; anywhere else it is part of
        // the name.
        QTest::newRow("lone CR inside") << QByteArray("a\rb\n") << QStringList{"a\rb"};
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("only line ends") << QByteArray("\n\n\r\n") << QStringList{};
        // The length 5 is given because the text contains a NUL, at which a plain C string would
        // end. The line is cut at the LF, not at the NUL: "a\0b" is one entry and "c" the next.
        QTest::newRow("NUL kept") << QByteArray("a\0b\nc", 5) << QStringList{QString::fromLatin1("a\0b", 3), "c"};
    }
    void parseManifest()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, entries);
        QStringList got;
        // The text is passed with its length, and each entry is converted with its length as
        // Latin-1, one byte to one character. So NULs and odd bytes reach the comparison
        // unchanged.
        for (const std::string &e :
             Uninstall::parseManifest(std::string_view(text.constData(), size_t(text.size()))))
            got << QString::fromLatin1(e.data(), qsizetype(e.size()));
        QCOMPARE(got, entries);
    }

    // isSafeEntry() gets only the text of an entry and no folder, so these rows need no files.
    // What can be told only from the file on disk is tested in theFileItselfIsCompared().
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
        // Passing through a real folder first does not help: a ".." anywhere in the path rules the
        // entry out.
        QTest::newRow("up on the way") << "helpers/../../outside/victim" << false;
        // This would name an installed file, but a "." component is refused as well; an entry must
        // be written in its plain form.
        QTest::newRow("dot") << "./brevlo" << false;
        QTest::newRow("folder") << "helpers/" << false;
        QTest::newRow("the records") << "list.dat" << false;
        QTest::newRow("the window settings") << "QZ.ini" << false;
        // The user's names are protected in any folder, because the last component decides and not
        // the whole path.
        QTest::newRow("records in a folder") << "helpers/list.dat" << false;
        QTest::newRow("changed copy") << "list.dat.changed-20260101-120000" << false;
        QTest::newRow("damaged copy, numbered") << "list.dat.damaged-20260101-120000-2" << false;
        QTest::newRow("copy at the end") << "list.dat.brevlo-20260101-120000" << false;
        // What follows "changed-" need not be a time: a copy that the user has renamed in that
        // place still counts as a copy.
        QTest::newRow("copy renamed") << "list.dat.changed-old" << false;
        QTest::newRow("settings copy") << "QZ.ini.damaged-20260101-120000" << false;
        QTest::newRow("settings copy in a folder") << "helpers/QZ.ini.changed-20260101-120000" << false;
        // A temporary file's name ends in ".brevlo-save-" and six letters or digits, here
        // "Ab12Cd". The next two rows show that the name in front of that ending does not matter.
        QTest::newRow("save's temporary") << "list.dat.brevlo-save-Ab12Cd" << false;
        QTest::newRow("temporary of a copy") << "list.dat.changed-20260101-120000.brevlo-save-x9Y8z7" << false;
        QTest::newRow("temporary of another file") << "notes.txt.brevlo-save-000000" << false;
        // Starting with "list.dat." is not enough to be protected; one of the known words has to
        // follow the dot.
        QTest::newRow("not a copy's word") << "list.dat.txt" << true;
        QTest::newRow("another file's copy") << "notes.txt.changed-20260101-120000" << true;
        // The last component must begin with the user's file name. Here "list.dat.changed-1" comes
        // after "my-", so it is an ordinary file.
        QTest::newRow("copy name in the middle") << "my-list.dat.changed-1" << true;
        // Five characters after "save-" instead of six, so the name is not a temporary file's, and
        // "notes.txt" in front of it is not one of the user's protected names.
        QTest::newRow("too short for a temporary") << "notes.txt.brevlo-save-12345" << true;
        // Six characters, but the underscore is neither a letter nor a digit.
        QTest::newRow("not letters") << "notes.txt.brevlo-save-12_456" << true;
        // A file system that ignores case (FAT, exFAT) opens the user's
        // files under these names.
        QTest::newRow("records in capitals") << "LIST.DAT" << false;
        QTest::newRow("settings in small letters") << "qz.INI" << false;
        QTest::newRow("copy in mixed case") << "List.Dat.Changed-20270101-000000" << false;
        QTest::newRow("copy in a folder, capitals") << "helpers/QZ.INI.DAMAGED-20270101-000000" << false;
        QTest::newRow("temporary in capitals") << "LIST.DAT.BREVLO-SAVE-AB12CD" << false;
        // Ignoring case widens what is protected and nothing else: an installed file's name in
        // capitals is still acceptable.
        QTest::newRow("installed file in capitals") << "BREVLO.TXT" << true;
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
        // Six ordinary files, two of them in folders that play different parts: "sub/deeper" holds
        // nothing else and goes with its file, while "shared" also gets a foreign file and has to
        // stay.
        for (const char *f : {"brevlo", "Brevlo.txt", "helpers/VORPX.EXE", "helpers/installed-files.txt",
                              "sub/deeper/file", "shared/ours"})
            write(m_root / f);
        write(m_root / "list.dat", "records");
        write(m_root / "QZ.ini", "settings");
        write(m_root / "shared/theirs", "foreign");
        // The entry "link/victim" below looks harmless as text, but its first component is this
        // link to a folder outside. It can be told apart only while walking the path on disk.
        fs::create_directory_symlink(m_outside, m_root / "link");
        // A link that is itself listed. Removing it must take away the link and leave the file it
        // points to.
        fs::create_symlink(m_outside / "victim", m_root / "victimlink");
        fs::create_directories(m_root / "afolder");

        // Good entries are mixed with the user's files, a path going up, the absolute path of the
        // victim, a path through a link, a folder and a file that is already gone. A bad entry
        // must not stop the removal of the good ones.
        const std::vector<std::string> entries{"brevlo",
                                               "Brevlo.txt",
                                               "helpers/VORPX.EXE",
                                               "helpers/installed-files.txt",
                                               "sub/deeper/file",
                                               "shared/ours",
                                               "list.dat",
                                               "QZ.ini",
                                               "../outside/victim",
                                               "/" + (m_outside / "victim").relative_path().string(),
                                               "link/victim",
                                               "victimlink",
                                               "afolder",
                                               "gone/already"};
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, entries);

        // "helpers" and "sub" have gone with their last files. "afolder" stays although it is
        // listed and empty: a listed name must be a file or a link, and a folder goes only when
        // the removal itself has emptied it.
        QCOMPARE(tree(m_root), (QStringList{"QZ.ini", "afolder", "link", "list.dat", "shared", "shared/theirs"}));
        QCOMPARE(read(m_root / "list.dat"), std::string("records"));
        QCOMPARE(read(m_root / "QZ.ini"), std::string("settings"));
        QCOMPARE(read(m_outside / "victim"), std::string("keep me"));
        // The six files written at the start and "victimlink". The user's files, the paths leading
        // outside, the folder and the missing file are not counted as removed.
        QCOMPARE(outcome.removed.size(), size_t(7));  // the link itself among them
        // Entries that were refused and a file that was already gone are not failures; the refused
        // ones are kept in a list of their own.
        QVERIFY(outcome.failures.empty());
        // The user's files, "link", "afolder" and "shared" are still inside, so the installation
        // folder cannot be empty.
        QVERIFY(!outcome.rootRemoved);
    }

    // Whether a file is the user's is decided on the file itself: another
    // name for one of the user's files (a file system that folds names, a
    // hard link here on one that does not) is told as that file, by its
    // device and inode, and never removed; the installation's own files
    // still go.
    void theFileItselfIsCompared_data()
    {
        QTest::addColumn<QString>("alias");  // the manifest's line
        QTest::addColumn<QString>("of");  // the user's file it is another name of; empty: a file of its own
        // The expected UsersFile value, stored as int because a table column needs a type that
        // QtTest's data system knows.
        QTest::addColumn<int>("kind");
        // The words used for the file in the list of refused entries; empty for a file that may be
        // removed.
        QTest::addColumn<QString>("told");
        using K = Uninstall::UsersFile;
        QTest::newRow("records in capitals") << "LIST.DAT"
                                             << "list.dat" << int(K::Records) << "your records";
        // The long s, U+017F, folds to "s" under Unicode rules but not under ASCII ones. A file
        // system that folds this way opens the records under this name, so comparing text alone
        // could miss it.
        QTest::newRow("records folded as Unicode does")
            << QStringLiteral("li\u017Ft.dat") << "list.dat" << int(K::Records) << "your records";
        QTest::newRow("settings under another name")
            << "settings.old"
            << "QZ.ini" << int(K::WindowSettings) << "your window settings";
        // A kept copy has to be recognised through another name as well, although its own name,
        // unlike "list.dat", is not a fixed one.
        QTest::newRow("kept copy under another name")
            << "copy.bak"
            << "list.dat.changed-20270101-000000" << int(K::RecordsCopy) << "a copy of your records";
        // With "of" empty this is a separate file and no second name for anything, so here the
        // name alone, read without regard to case, has to give the answer.
        QTest::newRow("copy in capitals") << "LIST.DAT.CHANGED-20270101-000000"
                                          << "" << int(K::RecordsCopy) << "a copy of your records";
        // The entry lies in a subfolder while the records lie in the installation folder. The
        // comparison therefore has to use the user's files of the root and not just those beside
        // the entry.
        QTest::newRow("in a folder, the records above") << "helpers/records"
                                                        << "list.dat" << int(K::Records) << "your records";
        QTest::newRow("a file of the installation") << "brevlo"
                                                    << "" << int(K::None) << "";
    }
    void theFileItselfIsCompared()
    {
        QFETCH(QString, alias);
        QFETCH(QString, of);
        QFETCH(int, kind);
        QFETCH(QString, told);
        write(m_root / "list.dat", "records");
        write(m_root / "QZ.ini", "settings");
        write(m_root / "list.dat.changed-20270101-000000", "kept copy");
        write(m_root / "helpers/VORPX.EXE");
        const fs::path file = m_root / alias.toStdString();
        // A hard link has the same device and inode as the file it was made from, which is just
        // what a second spelling gives on a file system that folds names. So the case can be
        // tested on any file system with hard links.
        if (of.isEmpty())
            write(file, "own");
        else
            fs::create_hard_link(m_root / of.toStdString(), file);

        {
            // This block asks UsersFiles directly, before anything is removed. It works on open
            // folder descriptors plus the last component of the name, not on whole paths.
            const int root = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Set up before the first check, because a failing QVERIFY returns from the function
            // at once and the descriptors must be closed then too.
            const auto closing = qScopeGuard([&] {
                ::close(dir);
                ::close(root);
            });
            QVERIFY(root >= 0 && dir >= 0);
            struct stat st;
            // The status of the entry itself is taken, without following a link, so it describes
            // the very thing that an unlink of this name would remove.
            QVERIFY(::fstatat(dir, file.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
            Uninstall::UsersFiles users(root);
            const std::optional<Uninstall::UsersFile> found = users.of(dir, file.filename().string(), st);
            // The answer is optional, so it must be known to hold a value before the next line
            // reads it.
            QVERIFY(found);
            QCOMPARE(int(*found), kind);
        }

        // Kept for the comparison after the removal: "records" for a second name of list.dat,
        // "own" for the copy in capitals.
        const std::string before = read(file);
        const Uninstall::Outcome outcome =
            Uninstall::removeInstallation(m_root, {alias.toStdString(), "helpers/VORPX.EXE"});
        QVERIFY(!fs::exists(m_root / "helpers/VORPX.EXE"));  // the installation's own files go all the same
        // In the row "brevlo" the file belongs to the installation: it goes, both names are
        // reported in the order of the list, and the checks for the user's files do not apply.
        if (kind == int(Uninstall::UsersFile::None)) {
            QVERIFY(!fs::exists(file));
            QCOMPARE(outcome.removed, (std::vector<std::string>{alias.toStdString(), "helpers/VORPX.EXE"}));
            return;
        }
        QCOMPARE(read(file), before);
        QCOMPARE(read(m_root / "list.dat"), std::string("records"));
        // For the first row this is "LIST.DAT (your records, never removed)". The entry is named
        // as the manifest writes it, followed by what the file turned out to be.
        QCOMPARE(
            outcome.refused,
            (std::vector<std::string>{alias.toStdString() + " (" + told.toStdString() + ", never removed)"}));
        QCOMPARE(outcome.removed, (std::vector<std::string>{"helpers/VORPX.EXE"}));
    }

    // The records as they are when the file is compared: a save of the
    // running program that replaced list.dat after the folder was first
    // looked at is still the user's records.
    void comparedWithTheRecordsAsTheyAreNow()
    {
        write(m_root / "list.dat", "records");
        write(m_root / "brevlo");
        const int root = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const auto closing = qScopeGuard([&] { ::close(root); });
        QVERIFY(root >= 0);
        // One object answers both questions below. It is made while the old list.dat is in place,
        // so an identity remembered from this moment would be out of date at the second question.
        Uninstall::UsersFiles users(root);
        struct stat st;
        QVERIFY(::fstatat(root, "brevlo", &st, AT_SYMLINK_NOFOLLOW) == 0);
        // Asking once before the save gives the object the chance to look at the user's files,
        // which makes the second answer a real test.
        QCOMPARE(users.of(root, "brevlo", st), std::optional(Uninstall::UsersFile::None));
        // Saved meanwhile: a new file in the records' place, which another
        // name reaches.
        write(m_root / "saved", "records, saved");
        // The new file exists beside the old one before the rename, so it has a different inode.
        // After the rename list.dat is that new file.
        fs::rename(m_root / "saved", m_root / "list.dat");
        fs::create_hard_link(m_root / "list.dat", m_root / "records.old");
        // The status must be read again: st still describes "brevlo" from the first question.
        QVERIFY(::fstatat(root, "records.old", &st, AT_SYMLINK_NOFOLLOW) == 0);
        // Compared with the inode list.dat had at first, this file would come out as None and
        // could be removed, and with it a name of the current records.
        QCOMPARE(users.of(root, "records.old", st), std::optional(Uninstall::UsersFile::Records));
    }

    // Here everything in the folder is listed, so after the files and "helpers" the installation
    // folder goes too. Its sibling with the victim has to survive that last step.
    void removesTheFolderItLeavesEmpty()
    {
        write(m_root / "brevlo");
        write(m_root / "helpers/VORPX.EXE");
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, {"brevlo", "helpers/VORPX.EXE"});
        QVERIFY(outcome.rootRemoved);
        QVERIFY(!fs::exists(m_root));
        QVERIFY(fs::exists(m_outside / "victim"));
    }

    // These rows are paths the test does not create. The folder of the executable must end in the
    // whole helper folder, and what stands before it is the root: "/opt/brevlo/lib/helpers"
    // without "lib/helpers" gives "/opt/brevlo".
    void installationRoot_data()
    {
        QTest::addColumn<QString>("exeFolder");
        QTest::addColumn<QString>("helperDir");
        QTest::addColumn<QString>("root");  // empty: not an installation
        QTest::newRow("helpers") << "/opt/brevlo/helpers"
                                 << "helpers"
                                 << "/opt/brevlo";
        QTest::newRow("trailing slash") << "/opt/brevlo/helpers/"
                                        << "helpers"
                                        << "/opt/brevlo";
        QTest::newRow("two levels") << "/opt/brevlo/lib/helpers"
                                    << "lib/helpers"
                                    << "/opt/brevlo";
        QTest::newRow("another folder") << "/opt/brevlo/bin"
                                        << "helpers"
                                        << "";
        // The last component matches, but "lib" is missing before it. Accepting half a match would
        // give the wrong folder as the root.
        QTest::newRow("half of two levels") << "/opt/brevlo/helpers"
                                            << "lib/helpers"
                                            << "";
    }
    void installationRoot()
    {
        QFETCH(QString, exeFolder);
        QFETCH(QString, helperDir);
        QFETCH(QString, root);
        const auto found = Uninstall::installationRoot(exeFolder.toStdString(), helperDir.toStdString());
        // No result becomes a null string, which compares equal to the empty text in the table.
        QCOMPARE(found ? QString::fromStdString(found->string()) : QString(), root);
    }

    // The whole program: only the switch itself removes anything; the
    // list of files comes from the manifest beside the uninstaller.
    void run_data()
    {
        // Status 0 is a completed removal and 2 a call with the wrong arguments; 1, for a removal
        // refused or incomplete, is tested further down.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("removes");
        QTest::newRow("the switch") << QStringList{BREVLO_UNINSTALL_SWITCH} << 0 << true;
        QTest::newRow("no argument") << QStringList{} << 2 << false;
        QTest::newRow("another switch") << QStringList{"/REMOVX"} << 2 << false;
        // The switch is compared exactly, so the same word in small letters removes nothing.
        QTest::newRow("other case") << QStringList{QString(BREVLO_UNINSTALL_SWITCH).toLower()} << 2 << false;
        // The switch has to be the sole argument; with anything before or after it nothing is
        // removed.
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
        // Mixes a comment, an empty line and both kinds of line end, so the whole path from the
        // file's bytes to the removal is run and not just the parser.
        write(helpers / BREVLO_INSTALL_MANIFEST,
              std::string("# comment\r\nbrevlo\r\n\r\n" BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME
                          "\n" BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST "\n"));
        const QStringList before = tree(m_root);

        // Holds the arguments without the program's name; run() gets the path of the executable
        // separately.
        std::vector<std::string> argv;
        for (const QString &a : args)
            argv.push_back(a.toStdString());
        std::ostringstream out, err;
        QCOMPARE(Uninstall::run(argv, helpers / BREVLO_UNINSTALLER_NAME, out, err), status);
        if (removes) {
            // Both helper files are listed, so the helper folder has gone as well. The records are
            // not listed and keep the installation folder in place.
            QCOMPARE(tree(m_root), QStringList{"list.dat"});
            QVERIFY(err.str().empty());
        } else {
            QCOMPARE(tree(m_root), before);
            // The usage text is on the normal output and must be its very start, which is why the
            // position is compared with 0.
            QVERIFY(out.str().find("Usage: " BREVLO_UNINSTALLER_NAME " " BREVLO_UNINSTALL_SWITCH) == 0);
        }
    }

    // What the user is told, word for word: a full removal, and one that
    // a folder the user cannot write leaves incomplete.
    void reportOfAFullRemoval()
    {
        install(m_root);
        const Uninstall::Report result = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(m_root));
        // The report names the folder with links resolved, and the temporary folder may itself be
        // reached through one. This works after the removal because the user's files keep the
        // folder alive.
        const std::string root = fs::canonical(m_root).string();
        QCOMPARE(result.status, 0);
        // The report has a headline, then the removed files in the manifest's order, then the kept
        // ones sorted by name, each with the reason it was kept. The four kept files are the ones
        // install() leaves out of the manifest.
        QCOMPARE(result.text(),
                 "Brevlo has been removed from " + root
                     + ".\n\n"
                       "Removed:\n"
                       "  brevlo\n  Brevlo.txt\n  " BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME "\n"
                       "  " BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST "\n\n"
                       "Kept in "
                     + root
                     + ":\n"
                       "  QZ.ini (your window settings)\n"
                       "  " BREVLO_HELPER_DIR "/other-helper (not installed by Brevlo)\n"
                       "  list.dat (your records)\n"
                       "  notes.txt (not installed by Brevlo)\n");
        QCOMPARE(tree(m_root),
                 (QStringList{"QZ.ini", BREVLO_HELPER_DIR, BREVLO_HELPER_DIR "/other-helper", "list.dat",
                              "notes.txt"}));
    }

    void reportOfAnEmptiedFolder()
    {
        for (const char *f : kInstalled)
            write(m_root / f);
        // Four folders deep, none of them holding anything else, so one file takes "apps",
        // "16x16", "hicolor" and "icons" with it. The report should mention "icons/" alone.
        write(m_root / "icons/hicolor/16x16/apps/brevlo.png");
        std::vector<std::string> entries(std::begin(kInstalled), std::end(kInstalled));
        entries.push_back("icons/hicolor/16x16/apps/brevlo.png");
        // install() is not used here, because its unlisted files would keep the folders from
        // becoming empty.
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, entries);
        const std::string text = Uninstall::describe(m_root, outcome, {}).text();
        QVERIFY(outcome.complete());
        // Of the folders, only the outermost ones are named.
        QVERIFY2(text.find("\n  icons/hicolor/16x16/apps/brevlo.png\n"
                           "  " BREVLO_HELPER_DIR "/ (the folder, which was left empty)\n"
                           "  icons/ (the folder, which was left empty)\n"
                           "  the folder "
                           + m_root.string() + " itself, which was left empty\n")
                     != std::string::npos,
                 text.c_str());
        QVERIFY(!fs::exists(m_root));
    }

    void reportOfAPartialRemoval()
    {
        install(m_root);
        // With this file gone, the helper folder is emptied by the removal. It still cannot be
        // deleted, because that needs write permission on the folder above it.
        fs::remove(m_root / BREVLO_HELPER_DIR / "other-helper");
        // The program folder cannot be written, the helper folder can.
        fs::permissions(m_tmp.path().toStdString(), fs::perms(0755));
        // The temporary folder is private to its owner when made. The unprivileged user must be
        // able to pass through it and through m_base to reach the installation at all.
        fs::permissions(m_base, fs::perms(0755));
        // Deleting a file needs write permission on its folder, not on the file. So the
        // uninstaller and the manifest can go although both belong to another user when the test
        // runs as root.
        fs::permissions(m_root / BREVLO_HELPER_DIR, fs::perms(0777));
        // Without write permission here, "brevlo" and "Brevlo.txt" cannot be unlinked and the
        // emptied helper folder cannot be removed: the 2 files and 1 folder of the headline.
        fs::permissions(m_root, fs::perms(0555));
        const fs::path exe = uninstallerOf(m_root);
        const std::string text = asUnprivileged([exe] {
            const Uninstall::Report r = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, exe);
            // The status goes in front as a line of its own, because one string is all that comes
            // back from the child.
            return std::to_string(r.status) + "\n" + r.text();
        });
        // Made writable again before the checks, which may return early; otherwise the temporary
        // folder could not be cleaned up at the end.
        fs::permissions(m_root, fs::perms(0755));
        const std::string root = fs::canonical(m_root).string();
        // The failures come first, each with the system's reason. The files that could be removed
        // are still listed: one failure does not stop the rest.
        QCOMPARE(text,
                 "1\nThe removal of Brevlo from " + root
                     + " is incomplete: 2 files and 1 folder could not be removed.\n\n"
                       "Could not remove:\n"
                       "  brevlo: Permission denied\n  Brevlo.txt: Permission denied\n  " BREVLO_HELPER_DIR
                       "/: Permission denied\n\n"
                       "Removed:\n"
                       "  " BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME "\n"
                       "  " BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST "\n\n"
                       "Kept in "
                     + root
                     + ":\n"
                       "  QZ.ini (your window settings)\n"
                       "  list.dat (your records)\n"
                       "  notes.txt (not installed by Brevlo)\n");
    }

    void reportOfEntriesLeftAlone()
    {
        write(m_root / "brevlo");
        write(m_root / "list.dat");
        // "list.dat" is not in the list at all, so the count of entries left alone is 1 and not 2.
        const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, {"brevlo", "../outside/victim"});
        const std::string text = Uninstall::describe(m_root, outcome, {}).text();
        // An entry that was left alone makes the removal incomplete, even though no system call
        // failed.
        QVERIFY(!outcome.complete());
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // beginning of the text and leaves open what follows the removed files.
        QVERIFY2(text.rfind("The removal of Brevlo from " + m_root.string()
                                + " is incomplete: 1 entry of the list of installed files was left alone.\n\n"
                                  "Left alone:\n  ../outside/victim (not a file of the installation)\n\n"
                                  "Removed:\n  brevlo\n",
                            0)
                     == 0,
                 text.c_str());
    }

    // A manifest that is not a small regular file is not read at all, and
    // then nothing is removed; the report says what it is instead.
    void tamperedManifest_data()
    {
        // The first column chooses what is put in the manifest's place; the second is the part of
        // the headline after the manifest's path.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        // Reading through this link would never come to an end, so the kind of file has to be
        // settled before any reading.
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "is a link, not a file";
        // The list behind the link is a correct one. It is refused all the same, because the
        // manifest must be a file of the installation itself.
        QTest::newRow("link to a good list") << "link"
                                             << "is a link, not a file";
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here. An uninstaller that opened it that way would hang.
        QTest::newRow("pipe") << "fifo"
                              << "is a pipe, not a file";
        QTest::newRow("folder") << "folder"
                                << "is a folder, not a file";
        // The file is one byte over the limit, so 1048577 puts MaxManifestBytes at 1048576, which
        // is 1 MiB.
        QTest::newRow("huge") << "huge"
                              << "is far too large for a list of installed files (1048577 bytes)";
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
        // This file can be read but holds one comment and no entry. An empty list is a reason to
        // stop, not a removal with nothing to do.
        QTest::newRow("empty") << "empty"
                               << "lists no files";
    }
    void tamperedManifest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        install(m_root);
        const fs::path manifest = m_root / BREVLO_HELPER_DIR / BREVLO_INSTALL_MANIFEST;
        // The rows "link" and "huge" reuse this correct list, so the link or the size is the sole
        // ground for refusing them; a manifest that was read after all would show in removed
        // files.
        const std::string good = read(manifest);
        // For the row "missing" this is the whole preparation; no branch below matches it.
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
        // Taken after the manifest has been replaced, so the comparison at the end covers the
        // replacement too, be it a link, a pipe or a folder.
        const QStringList before = tree(m_root);

        const Uninstall::Report result = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(m_root));
        QCOMPARE(result.status, 1);
        // The headline is the manifest's path, a comma and the problem: "..., lists no files." for
        // the empty list.
        QCOMPARE(QString::fromStdString(result.headline),
                 QString::fromStdString("Nothing was removed: the list of installed files, " + manifest.string()
                                        + ", ")
                     + problem + ".");
        QCOMPARE(tree(m_root), before);
        QCOMPARE(read(m_outside / "victim"), std::string("keep me"));
    }

    // A manifest that names the copies kept of the records and the window
    // settings, and the temporary files of saves: not one of them is
    // removed, and the report names each as left alone and as kept.
    void tamperedManifestNamingKeptCopies()
    {
        install(m_root);
        // Pairs each name with the words the report uses for it. The order matters: the expected
        // texts are built by walking this array, and the list of kept files is sorted by name, so
        // a new pair must go in its sorted place.
        const std::vector<std::pair<std::string, std::string>> users{
            {"QZ.ini.brevlo-save-Zz9900", "the temporary file of an unfinished save"},
            {"QZ.ini.changed-20260102-080000", "a copy of your window settings"},
            {"QZ.ini.damaged-20260102-080000", "a copy of your window settings"},
            {"list.dat.brevlo-20260103-170000", "a copy of your records"},
            {"list.dat.brevlo-save-a1B2c3", "the temporary file of an unfinished save"},
            {"list.dat.changed-20260101-120000", "a copy of your records"},
            {"list.dat.changed-20260101-120000-2", "a copy of your records"},
            {"list.dat.damaged-20260101-120000", "a copy of your records"},
            {"list.dat.damaged-20260101-120000.brevlo-save-x9Y8z7", "the temporary file of an unfinished save"},
        };
        const fs::path manifest = m_root / BREVLO_HELPER_DIR / BREVLO_INSTALL_MANIFEST;
        // Starts from the manifest that install() wrote, so the installed files are still listed
        // and have to be removed in the same run.
        std::string listed = read(manifest);
        for (const auto &[name, note] : users) {
            // The content contains the name, so the check after the removal would also notice one
            // copy having been put in another's place.
            write(m_root / name, "only copy of " + name);
            listed += name + "\n";
        }
        // A copy's name inside a folder. Its entry is added last and therefore comes last among
        // the entries left alone.
        write(m_root / "helpers" / "list.dat.changed-20260101-120000", "in a folder");
        listed += "helpers/list.dat.changed-20260101-120000\n";
        write(manifest, listed);

        const Uninstall::Report report = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(m_root));
        for (const auto &[name, note] : users)
            QCOMPARE(read(m_root / name), "only copy of " + name);
        QCOMPARE(read(m_root / "helpers" / "list.dat.changed-20260101-120000"), std::string("in a folder"));
        QCOMPARE(read(m_root / "list.dat"), std::string("records"));
        for (const char *f : {"brevlo", "Brevlo.txt", BREVLO_HELPER_DIR "/" BREVLO_UNINSTALLER_NAME})
            QVERIFY2(!fs::exists(m_root / f), f);  // the installed files went all the same

        const std::string root = fs::canonical(m_root).string();
        // Nothing failed to be removed, but the refused entries alone make the status 1.
        QCOMPARE(report.status, 1);
        // Ten are the nine names of the array and the one in the helper folder.
        QCOMPARE(report.headline,
                 "The removal of Brevlo from " + root
                     + " is incomplete: 10 entries of the list of installed files were left alone.");
        std::string leftAlone = "Left alone:\n";
        // Sorted as listed: the settings' names, the helper folder, the records' names.
        std::string kept = "Kept in " + root + ":\n  QZ.ini (your window settings)\n";
        // Builds both expected sections in one pass. The entries left alone follow the manifest's
        // order, which here is the array's order plus the one in the helper folder.
        for (const auto &[name, note] : users) {
            leftAlone += "  " + name + " (" + note + ", never removed)\n";
            // This is the first of the records' names, so everything that sorts between the
            // settings' names and it is put in here: the helper folder's two files and then
            // "list.dat" itself.
            if (name == "list.dat.brevlo-20260103-170000")
                kept += "  " BREVLO_HELPER_DIR "/list.dat.changed-20260101-120000 (not installed by Brevlo)\n"
                        "  " BREVLO_HELPER_DIR "/other-helper (not installed by Brevlo)\n"
                        "  list.dat (your records)\n";
            kept += "  " + name + " (" + note + ")\n";
        }
        // The same file is described in two ways: as a copy of the records where its entry was
        // refused, and above, among the kept files, as not installed by Brevlo.
        leftAlone += "  helpers/list.dat.changed-20260101-120000 (a copy of your records, never removed)\n\n";
        kept += "  notes.txt (not installed by Brevlo)\n";
        QVERIFY2(report.details.find(leftAlone) != std::string::npos, report.details.c_str());
        QVERIFY2(report.details.find(kept) != std::string::npos, report.details.c_str());
    }

    // A folder of the installation is swapped for a link to a folder
    // outside, over and over, while the removal runs: whatever the timing,
    // nothing outside is ever removed.
    void swapRaceNeverLeadsOutside()
    {
        write(m_outside / "file", "outside");
        // Two names, one for a real folder and one for a link to the folder outside. The second
        // thread exchanges them, so "sub" can turn into the link between two steps of the removal.
        const fs::path sub = m_root / "sub", link = m_root / "sublink";
        fs::create_directory(sub);
        fs::create_directory_symlink(m_outside, link);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            // RENAME_EXCHANGE swaps the two names in one atomic step, so the swap itself leaves no
            // moment at which a name is missing. The result is ignored; a failed swap is simply
            // tried again.
            while (!stop)
                renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        });
        int removedInside = 0;
        // Stops as soon as the file outside is gone, since the test has then failed and the check
        // after the loop reports it.
        for (int i = 0; i < 3000 && fs::exists(m_outside / "file"); ++i) {
            // The installed file, in whichever of the two names is the folder.
            // (made through the folder itself, never through the link).
            for (const fs::path &p : {sub, link}) {
                // O_NOFOLLOW makes the open fail on whichever name is the link at this instant.
                // Once open, the descriptor stays with the real folder, even if the names are
                // swapped before openat().
                const int dir = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                if (dir < 0)
                    continue;
                // O_EXCL makes this fail if the file is already there, for example from a round
                // that removed nothing; the existing file then serves for this round.
                const int f = openat(dir, "file", O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (f >= 0)
                    close(f);
                close(dir);
            }
            // The list names "sub/file" alone, so a round that meets the link under "sub" rightly
            // removes nothing. The size is 0 or 1.
            const Uninstall::Outcome outcome = Uninstall::removeInstallation(m_root, {"sub/file"});
            removedInside += int(outcome.removed.size());
        }
        // The thread must be joined before the results are read, and before "sub", "link" and
        // "stop", which it uses by reference, go out of scope.
        stop = true;
        swapper.join();
        QCOMPARE(read(m_outside / "file"), std::string("outside"));
        QCOMPARE(read(m_outside / "victim"), std::string("keep me"));
        QVERIFY(removedInside > 0);  // the race was really run
    }

    // The value of a desktop entry's Exec key goes in and the program it starts comes out, without
    // arguments. An empty result means that no program could be read from it.
    void desktopExecProgram_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/opt/brevlo/brevlo"
                               << "/opt/brevlo/brevlo";
        QTest::newRow("with arguments") << "/opt/brevlo/brevlo %f --x"
                                        << "/opt/brevlo/brevlo";
        QTest::newRow("quoted blank") << "\"/opt/my brevlo/brevlo\" %U"
                                      << "/opt/my brevlo/brevlo";
        QTest::newRow("quoted escapes") << "\"/opt/a\\\\$b\\\\\\\\c\\\\\"d/brevlo\""
                                        << "/opt/a$b\\c\"d/brevlo";
        // A percent sign starts a field code in an Exec value, so a real one is written twice and
        // has to be made single again.
        QTest::newRow("percent") << "\"/opt/100%%/brevlo\""
                                 << "/opt/100%/brevlo";
        // The escape \s stands for a blank and is resolved before the value is split. Outside
        // quotes that blank ends the program's name, so "/opt/a" is left.
        QTest::newRow("space escape separates") << "/opt/a\\sb/brevlo"
                                                << "/opt/a";
        QTest::newRow("leading blanks") << "   brevlo"
                                        << "brevlo";
        // Without the closing quote there is no telling where the program's name ends, so nothing
        // is returned rather than a guess.
        QTest::newRow("unclosed quote") << "\"/opt/brevlo"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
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
        // The blank has to be quoted in an Exec value and the "$" escaped inside the quotes, so
        // the paths are compared correctly only if the value is decoded first.
        const fs::path root = m_base / "my $brevlo";
        install(root);
        // Below the folder that init() set as XDG_DATA_HOME, which is where the uninstaller looks
        // for the user's menu entries.
        const fs::path apps = m_base / "data" / "applications";
        // Here the "$" stands unescaped inside the quotes, as a user might type it; the entry must
        // be recognised all the same.
        write(apps / "brevlo.desktop",
              "[Desktop Entry]\nType=Application\nName=Brevlo\nExec=\"" + root.string() + "/brevlo\"\n");
        // Written as the installation writes its own: quoted, "$" escaped.
        std::string escaped = (root / "helpers/../brevlo").string();
        // Puts two backslashes before the "$", one for each layer of escaping. The path also goes
        // through "helpers/..", so it has to match as a path and not as text.
        escaped.replace(escaped.find('$'), 1, "\\\\$");
        // Lies in a subfolder: the search for the user's entries goes below the applications
        // folder too.
        write(apps / "sub" / "copy.desktop", "[Desktop Entry]\nExec=\"" + escaped + "\" %f\n");
        write(apps / "other.desktop", "[Desktop Entry]\nExec=/opt/other/brevlo\n");
        // A bare program name does not say which installation it starts, so the entry is not
        // named.
        write(apps / "relative.desktop", "[Desktop Entry]\nExec=brevlo\n");
        // The main group starts another program; the Exec that starts this one belongs to an
        // action and does not count.
        write(apps / "action.desktop",
              "[Desktop Entry]\nExec=/opt/x\n[Desktop Action y]\nExec=" + root.string() + "/brevlo\n");
        // The right text in a file that does not end in ".desktop" is no menu entry.
        write(apps / "notes.txt", "Exec=" + root.string() + "/brevlo\n");
        const Uninstall::Report result = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(root));
        // Menu entries left to the user are a hint and no failure, so the removal counts as
        // complete.
        QCOMPARE(result.status, 0);
        const std::string tail =
            "These menu entries, which you added, start this installation and no longer work; "
            "you can remove them:\n  "
            + (apps / "brevlo.desktop").string() + "\n  " + (apps / "sub" / "copy.desktop").string() + "\n";
        // The sizes are compared first because the subtraction is unsigned: for details shorter
        // than the expected tail it would wrap around.
        QVERIFY2(result.details.size() >= tail.size()
                     && result.details.compare(result.details.size() - tail.size(), tail.size(), tail) == 0,
                 result.details.c_str());
        QVERIFY(fs::exists(apps / "brevlo.desktop"));  // the user's own, left to the user
    }

    // The installation's own menu entry, one that names this folder as its
    // own, is removed; every other file in the applications folder stays
    // as it was: an entry of another installation or another program, one
    // named like it but elsewhere or of another kind, a link named like it.
    void removesOnlyItsOwnMenuEntry_data()
    {
        QTest::addColumn<QString>("name");  // below the applications folder
        QTest::addColumn<QString>("kind");  // file, link (to a file outside with the text), folder
        QTest::addColumn<QString>("text");  // {root}: the installation folder, {root\s}: its blanks escaped
        QTest::addColumn<bool>("removed");
        // The rows that are to be removed use this name or one differing in the eight digits at
        // the end. The name makes a file a candidate; the X-Brevlo-Installation key then decides.
        const QString own = "net.brevlo.Brevlo-1a2b3c4d.desktop";
        const QString head = "[Desktop Entry]\nType=Application\nName=Brevlo\nExec=\"{root}/brevlo\"\n";
        QTest::newRow("own") << own << "file" << head + "X-Brevlo-Installation={root}\n" << true;
        QTest::newRow("own, blanks escaped") << own << "file" << head + "X-Brevlo-Installation={root\\s}\n"
                                             << true;
        // Blanks around the "=" and a CR before the line end must not become part of the path, or
        // the entry would seem to belong to another folder.
        QTest::newRow("own, blanks around =") << own << "file" << head + "X-Brevlo-Installation = {root}\r\n"
                                              << true;
        QTest::newRow("own, trailing slash") << own << "file" << head + "X-Brevlo-Installation={root}/\n" << true;
        // No Exec, and other digits in the name: neither is needed to recognise the entry, and the
        // digits are not held against the folder's path.
        QTest::newRow("own, another hash") << "net.brevlo.Brevlo-ffffffff.desktop"
                                           << "file"
                                           << "[Desktop Entry]\nX-Brevlo-Installation={root}\n"
                                           << true;
        // The other folder's path starts with this one's whole path, so comparing just the
        // beginning would remove another installation's entry.
        QTest::newRow("another installation") << own << "file" << head + "X-Brevlo-Installation={root}-2\n"
                                              << false;
        QTest::newRow("the folder above") << own << "file" << head + "X-Brevlo-Installation={parent}\n" << false;
        QTest::newRow("a folder inside") << own << "file" << head + "X-Brevlo-Installation={root}/helpers\n"
                                         << false;
        QTest::newRow("relative") << own << "file" << head + "X-Brevlo-Installation=my $brevlo\n" << false;
        QTest::newRow("no key") << own << "file" << head << false;
        // The key is there with the right value, but in an action's group; it counts in the main
        // group alone.
        QTest::newRow("key of an action")
            << own << "file" << head + "[Desktop Action new]\nX-Brevlo-Installation={root}\n"
            << false;
        QTest::newRow("another program's name") << "org.example.Other.desktop"
                                                << "file" << head + "X-Brevlo-Installation={root}\n"
                                                << false;
        QTest::newRow("not a desktop file") << own + ".bak"
                                            << "file" << head + "X-Brevlo-Installation={root}\n"
                                            << false;
        // The installation's own entry is looked for directly in the applications folder, unlike
        // the user's entries, which are found in subfolders too.
        QTest::newRow("in a folder below") << "sub/" + own << "file" << head + "X-Brevlo-Installation={root}\n"
                                           << false;
        // The file behind the link has the right text, so being a link is the one thing that keeps
        // this entry from being removed.
        QTest::newRow("link named like it") << own << "link" << head + "X-Brevlo-Installation={root}\n" << false;
        QTest::newRow("folder named like it") << own << "folder" << QString() << false;
    }
    void removesOnlyItsOwnMenuEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, removed);
        const fs::path root = m_base / "my $brevlo";
        install(root);
        std::string escaped = root.string();
        // Writes a blank of the path as \s, the way desktop entries allow, for the row that uses
        // this form.
        escaped.replace(escaped.find(' '), 1, "\\s");
        std::string content = text.toStdString();
        // Fills in the placeholders, each as often as it occurs. The loop ends because none of the
        // paths put in contains a placeholder itself.
        for (const auto &[from, to] : {std::pair<std::string, std::string>{"{root\\s}", escaped},
                                       {"{root}", root.string()},
                                       {"{parent}", m_base.string()}})
            for (std::size_t at; (at = content.find(from)) != std::string::npos;)
                content.replace(at, from.size(), to);
        const fs::path apps = m_base / "data" / "applications";
        const fs::path entry = apps / name.toStdString();
        const std::string decoy = "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n";
        // An unrelated entry present in each row; it must have the same content afterwards,
        // whatever happens to the entry under test.
        write(apps / "org.example.Decoy.desktop", decoy);
        if (kind == "file") {
            write(entry, content);
        } else if (kind == "link") {
            write(m_outside / "entry.desktop", content);
            fs::create_directories(apps);
            fs::create_symlink(m_outside / "entry.desktop", entry);
        } else {
            fs::create_directories(entry);
        }

        const Uninstall::Report report = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(root));
        // The status is 0 in every row: an entry passed over as not the installation's own is no
        // failure.
        QCOMPARE(report.status, 0);
        QCOMPARE(read(apps / "org.example.Decoy.desktop"), decoy);
        const bool named = report.details.find("  the menu entry " + entry.string() + "\n") != std::string::npos;
        if (removed) {
            // The status is taken without following links, so a link left behind with a missing
            // target would still count as existing.
            QVERIFY(!fs::exists(fs::symlink_status(entry)));
            QVERIFY2(named, report.details.c_str());
            QCOMPARE(tree(apps), QStringList{"org.example.Decoy.desktop"});
        } else {
            // The phrase belongs to the lists of removed and failed items. The closing hint about
            // the user's own entries says "This menu entry", which this search does not match.
            QVERIFY2(report.details.find("the menu entry") == std::string::npos, report.details.c_str());
            if (kind == "file")
                QCOMPARE(read(entry), content);
            else if (kind == "link")
                QVERIFY(fs::is_symlink(entry) && read(m_outside / "entry.desktop") == content);
            else
                QVERIFY(fs::is_directory(entry));
        }
    }

    // The report names the removed entry among what was removed; the
    // user's own copies that start the installation are named as before,
    // the removed one not among them.
    void reportOfTheMenuEntry()
    {
        install(m_root);
        const fs::path apps = m_base / "data" / "applications";
        const fs::path own = apps / "net.brevlo.Brevlo-0badcafe.desktop";
        // This entry would also count as one that starts the installation. It must be missing from
        // the closing hint because it has been removed by the time the hint is put together.
        write(own,
              "[Desktop Entry]\nExec=" + m_root.string() + "/brevlo\nX-Brevlo-Installation=" + m_root.string()
                  + "\n");
        write(apps / "mine.desktop", "[Desktop Entry]\nExec=" + m_root.string() + "/brevlo\n");
        const Uninstall::Report report = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, uninstallerOf(m_root));
        QCOMPARE(report.status, 0);
        // The menu entry comes directly after the last file of the manifest, and the empty line
        // behind it shows that it ends the section.
        QVERIFY2(report.details.find("  " BREVLO_HELPER_DIR "/" BREVLO_INSTALL_MANIFEST "\n"
                                     "  the menu entry "
                                     + own.string() + "\n\n")
                     != std::string::npos,
                 report.details.c_str());
        // The wording for a single entry; namesTheUsersMenuEntry() covers the one for several.
        const std::string tail =
            "This menu entry, which you added, starts this installation and no longer works; "
            "you can remove it:\n  "
            + (apps / "mine.desktop").string() + "\n";
        QVERIFY2(report.details.ends_with(tail), report.details.c_str());
        QVERIFY(!fs::exists(own));
        QVERIFY(fs::exists(apps / "mine.desktop"));
    }

    // An entry that cannot be removed makes the removal incomplete, and
    // the report says which and why.
    void menuEntryThatCannotBeRemoved()
    {
        install(m_root);
        const fs::path apps = m_base / "data" / "applications";
        const fs::path own = apps / "net.brevlo.Brevlo-0badcafe.desktop";
        write(own, "[Desktop Entry]\nX-Brevlo-Installation=" + m_root.string() + "\n");
        fs::permissions(m_tmp.path().toStdString(), fs::perms(0755));
        fs::permissions(m_base, fs::perms(0755));
        // Everything in the installation can be deleted, so that the menu entry is the one thing
        // that fails and the headline mentions nothing else.
        for (const fs::path &p : {m_root, m_root / BREVLO_HELPER_DIR})
            fs::permissions(p, fs::perms(0777));
        // Removing the entry needs write permission on this folder, which is taken away. The entry
        // can still be read and recognised as the installation's own.
        fs::permissions(apps, fs::perms(0555));
        const fs::path exe = uninstallerOf(m_root);
        const std::string text = asUnprivileged([exe] {
            const Uninstall::Report r = Uninstall::perform({BREVLO_UNINSTALL_SWITCH}, exe);
            return std::to_string(r.status) + "\n" + r.text();
        });
        fs::permissions(apps, fs::perms(0755));
        const std::string root = fs::canonical(m_root).string();
        // Menu entries are counted apart from files and folders in the headline. The installed
        // files are removed regardless of this failure.
        QVERIFY2(text.starts_with("1\nThe removal of Brevlo from " + root
                                  + " is incomplete: 1 menu entry could not be removed.\n\n"
                                    "Could not remove:\n  the menu entry "
                                  + own.string()
                                  + ": Permission denied\n\n"
                                    "Removed:\n  brevlo\n"),
                 text.c_str());
        QVERIFY(fs::exists(own));
    }

    // A failure the report cannot tell, the emptied installation folder
    // that cannot be removed, is logged with the system's reason.
    void logsTheFolderItCannotRemove()
    {
        // Only listed files are created, so the installation folder ends up empty and its own
        // removal is tried.
        for (const char *f : kInstalled)
            write(m_root / f);
        fs::permissions(m_tmp.path().toStdString(), fs::perms(0755));
        for (const fs::path &p : {m_root, m_root / BREVLO_HELPER_DIR})
            fs::permissions(p, fs::perms(0777));
        // Deleting a folder needs write permission on its parent. With that missing, everything
        // inside the installation can go but not the installation folder itself.
        fs::permissions(m_base, fs::perms(0555));
        const fs::path root = m_root;
        const std::string text = asUnprivileged([root] {
            // The message handler is a plain function pointer, so its lambda cannot capture
            // anything; a static variable is what it can still reach.
            static std::string logged;
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (type == QtWarningMsg)
                    logged += std::string(context.category) + ": " + message.toStdString() + "\n";
            });
            const Uninstall::Outcome outcome = Uninstall::removeInstallation(
                root, std::vector<std::string>(std::begin(kInstalled), std::end(kInstalled)));
            // Puts the default handler back, which matters when the test is not run as root and
            // this code runs in the test process itself.
            qInstallMessageHandler(nullptr);
            // Gives two digits: complete() and then rootRemoved. The expected "10" means that the
            // removal counts as complete although the folder is still there.
            return std::to_string(outcome.complete()) + std::to_string(outcome.rootRemoved) + "\n" + logged;
        });
        fs::permissions(m_base, fs::perms(0755));
        QCOMPARE(QString::fromStdString(text),
                 QString::fromStdString("10\nbrevlo.uninstaller: the emptied folder "
                                        + fs::canonical(m_root).string() + " is left: Permission denied\n"));
        // is_empty() throws for a folder that does not exist, so this shows both that the folder
        // is left and that nothing is in it.
        QVERIFY(fs::is_empty(m_root));
    }

    // Without its manifest, or away from an installation's helper folder,
    // it removes nothing and says why.
    void refusesWithoutItsInstallation()
    {
        // Prepares two cases: a helper folder holding the uninstaller but no manifest, and a
        // folder with a manifest that names a real file but is not the helper folder.
        write(m_root / "brevlo");
        write(m_root / BREVLO_HELPER_DIR / BREVLO_UNINSTALLER_NAME);
        write(m_root / "elsewhere" / BREVLO_INSTALL_MANIFEST, "brevlo\n");
        const QStringList before = tree(m_root);
        for (const fs::path &exe : {m_root / BREVLO_HELPER_DIR / BREVLO_UNINSTALLER_NAME,
                                    m_root / "elsewhere" / BREVLO_UNINSTALLER_NAME}) {
            std::ostringstream out, err;
            // Status 1 and not 2: the arguments are right, but the removal could not be done.
            QCOMPARE(Uninstall::run({BREVLO_UNINSTALL_SWITCH}, exe, out, err), 1);
            QVERIFY2(err.str().rfind("Nothing was removed: ", 0) == 0, err.str().c_str());
            QCOMPARE(tree(m_root), before);
        }
    }
};

// Provides a main() without an application object, which these tests do not need.
QTEST_APPLESS_MAIN(TestUninstaller)
#include "tst_uninstaller.moc"
