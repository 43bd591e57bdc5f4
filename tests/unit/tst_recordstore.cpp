// The record store and its file: the bytes on disk, what reads back, and
// what happens to a file that does not read back whole.
#include "platform/Folders.h"
#include "platform/WholeFile.h"
#include "store/RecordFile.h"
#include "store/RecordSearch.h"
#include "store/RecordStore.h"
#include "store/SearchColumns.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList damagedCopies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("list.dat.damaged-*")}, QDir::Files);
}

const QByteArray kCatDog = QByteArray(" 2 \r\ncat\r\nTom\r\ndog\r\nRex\r\n");

// What stands in the place of list.dat or QZ.ini.
enum class Thing { Fifo, LinkToFifo, Device, LinkToDevice, LinkToNothing, LinkToFolder, LinkLoop };
// What another program does to list.dat while the store holds it.
enum class Elsewhere { Untouched, Replaced, EditedInPlace, Created, Removed };

// What another program may have done to the file, for the rows of a test.
const struct
{
    const char *name;
    Elsewhere how;
} kElsewhere[] = {
    {"untouched", Elsewhere::Untouched},
    {"replaced by a new file", Elsewhere::Replaced},
    {"edited in place, same size and time", Elsewhere::EditedInPlace},
    {"created where there was none", Elsewhere::Created},
    {"removed", Elsewhere::Removed},
};

// Writes new bytes into a file where it lies, keeping its inode, and puts
// its modification time back, as an editor that writes in place may.
bool editInPlaceKeepingTime(const QString &path, const QByteArray &bytes)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    return ::futimens(file.handle(), times) == 0;
}

// The system's coarse clock, which stamps the times of a file that changes.
qint64 coarseClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A tmpfs of the given size ("64k", "4m") on a folder of its own, for the
// test that holds it; unmounted when it ends, however it ends.
class SmallDisk
{
public:
    explicit SmallDisk(const char *size)
    {
        if (geteuid() != 0) {
            m_why = "mounting a small filesystem needs root";
            return;
        }
        if (!m_folder.isValid()
            || QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                  QStringLiteral("size=") + QLatin1String(size), QStringLiteral("tmpfs"),
                                  m_folder.path()})
                != 0) {
            m_why = "this machine does not allow mounting a tmpfs";
            return;
        }
        m_why = nullptr;
    }
    ~SmallDisk()
    {
        if (!m_why)
            QProcess::execute(QStringLiteral("umount"), {m_folder.path()});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Why the disk could not be had; null when it is mounted.
    const char *whyNot() const { return m_why; }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    const char *m_why = "";
};

// Writes as a file system that cannot swap two files in one step does.
class NoExchange : public WholeFile::Moments
{
public:
    bool mayExchange() const override { return false; }
};

// Once armed, puts what lies at `ready` in the place of the first file
// opened, as another program may at that moment.
class SwapInAtOpen : public WholeFile::Moments
{
public:
    explicit SwapInAtOpen(QByteArray ready)
        : m_ready(std::move(ready))
    {
    }
    void opening(const QByteArray &path) const override
    {
        if (!armed || swapped)
            return;
        swapped = ::rename(m_ready.constData(), path.constData()) == 0;
    }
    mutable bool armed = false;
    mutable bool swapped = false;

private:
    QByteArray m_ready;
};

// Once armed, copies every file of `folder` into `to` at the first swap of
// a write, as a kill at that moment would leave them.
class SnapshotAtSwap : public WholeFile::Moments
{
public:
    SnapshotAtSwap(QString folder, QString to)
        : m_folder(std::move(folder))
        , m_to(std::move(to))
    {
    }
    void swapped() const override
    {
        if (!armed || taken)
            return;
        const QDir dir(m_folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            QFile::copy(dir.filePath(name), m_to + u'/' + name);
        taken = true;
    }
    mutable bool armed = false;
    mutable bool taken = false;

private:
    QString m_folder;
    QString m_to;
};

// Another program that replaces the file with a new version of its own
// each time a write is about to put a file in place, `times` times (or
// until stopped).
class ReplacedAtEveryWrite : public WholeFile::Moments
{
public:
    explicit ReplacedAtEveryWrite(QString path, bool exchange = false, int times = -1)
        : m_path(std::move(path))
        , m_exchange(exchange)
        , m_times(times)
    {
    }
    QByteArray version(int n) const { return " 1 \r\nv" + QByteArray::number(n) + "\r\nother\r\n"; }
    void stop() { m_times = m_written; }
    bool mayExchange() const override
    {
        if (m_times < 0 || m_written < m_times) {
            const QString temporary = m_path + QStringLiteral(".other");
            QFile f(temporary);
            if (f.open(QIODevice::WriteOnly))
                f.write(version(++m_written));
            f.close();
            ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData());
        }
        return m_exchange;
    }

private:
    QString m_path;
    bool m_exchange;
    int m_times;
    mutable int m_written = 0;
};

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
}

class TestRecordStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString listPath() const { return m_dir.path() + QStringLiteral("/list.dat"); }

    // A store loaded from the given file bytes.
    void load(RecordStore &store, const QByteArray &bytes, RecordStore::LoadResult *result = nullptr)
    {
        writeAll(listPath(), bytes);
        const auto r = store.LoadRecords();
        if (result)
            *result = r;
    }

    QStringList changedCopies() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("list.dat.changed-*")}, QDir::Files);
    }

    // Makes `thing` at `path`; what it stands for lies in "elsewhere".
    void make(Thing thing, const QString &path)
    {
        const QByteArray at = QFile::encodeName(path);
        const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
        const QByteArray target = QFile::encodeName(m_dir.path()) + "/elsewhere/" + name;
        switch (thing) {
        case Thing::Fifo:
            QVERIFY(::mkfifo(at.constData(), 0600) == 0);
            break;
        case Thing::LinkToFifo:
            QVERIFY(::mkfifo(target.constData(), 0600) == 0);
            QVERIFY(::symlink(target.constData(), at.constData()) == 0);
            break;
        case Thing::Device:
            // The numbers of /dev/null, in a private node of the test's own.
            QVERIFY(::mknod(at.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0);
            break;
        case Thing::LinkToDevice:
            QVERIFY(::mknod(target.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0);
            QVERIFY(::symlink(target.constData(), at.constData()) == 0);
            break;
        case Thing::LinkToNothing:
            QVERIFY(::symlink(target.constData(), at.constData()) == 0);
            break;
        case Thing::LinkToFolder:
            QVERIFY(::mkdir(target.constData(), 0700) == 0);
            QVERIFY(::symlink(("elsewhere/" + name).constData(), at.constData()) == 0);
            break;
        case Thing::LinkLoop:
            QVERIFY(::symlink((target + ".b").constData(), (target + ".a").constData()) == 0);
            QVERIFY(::symlink((target + ".a").constData(), (target + ".b").constData()) == 0);
            QVERIFY(::symlink((target + ".a").constData(), at.constData()) == 0);
            break;
        }
    }

    // Every entry under the folder: its name, kind, link target, device
    // numbers and bytes.
    QStringList snapshot() const
    {
        QStringList entries;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st
            {
            };
            ::lstat(QFile::encodeName(path).constData(), &st);
            QString entry = path + QStringLiteral(" mode=%1 rdev=%2").arg(st.st_mode, 0, 8).arg(st.st_rdev);
            if (S_ISLNK(st.st_mode))
                entry += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
            if (S_ISREG(st.st_mode))
                entry += QStringLiteral(" bytes=") + QString::fromLatin1(readAll(path).toHex());
            entries << entry;
        }
        entries.sort();
        return entries;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        Folders::setProgramFolderPathForTesting(m_dir.path());
        QDir dir(m_dir.path());
        for (const QString &name :
             dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            QFileInfo fi(dir.filePath(name));
            if (fi.isDir() && !fi.isSymLink()) {
                QFile::setPermissions(fi.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QDir(fi.filePath()).removeRecursively();
            } else {
                QFile::remove(fi.filePath());
            }
        }
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanupTestCase() { Folders::setProgramFolderPathForTesting(QString()); }

    void theExampleFileByteForByte()
    {
        RecordStore store;
        QVERIFY(store.AppendRecord(QStringLiteral("cat"), QStringLiteral("Tom")));
        QVERIFY(store.AppendRecord(QStringLiteral("dog"), QStringLiteral("Rex")));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()), kCatDog);
        QCOMPARE(readAll(listPath()).size(), 25);

        RecordStore back;
        QVERIFY(!back.LoadRecords().damaged);
        QCOMPARE(back.RecordCount(), qint16(2));
        QCOMPARE(back.HandleText(1), QStringLiteral("cat"));
        QCOMPARE(back.DataText(1), QStringLiteral("Tom"));
        QCOMPARE(back.HandleText(2), QStringLiteral("dog"));
        QCOMPARE(back.DataText(2), QStringLiteral("Rex"));
        QCOMPARE(back.HandleText(0), QString());
    }

    void countLineForms_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0") << 0 << QByteArray(" 0 \r\n");
        QTest::newRow("2") << 2 << QByteArray(" 2 \r\n");
        QTest::newRow("12") << 12 << QByteArray(" 12 \r\n");
        QTest::newRow("32767") << 32767 << QByteArray(" 32767 \r\n");
    }
    void countLineForms()
    {
        QFETCH(int, count);
        QFETCH(QByteArray, bytes);
        QCOMPARE(RecordFile::countLine(count), bytes);
    }

    void deletingTheLastRecordWritesTheEmptyFile()
    {
        RecordStore store;
        load(store, QByteArray(" 1 \r\na\r\nb\r\n"));
        store.DeleteRecord(1);
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()), QByteArray(" 0 \r\n"));
        RecordStore back;
        back.LoadRecords();
        QCOMPARE(back.RecordCount(), qint16(0));
    }

    // Texts come back exactly as they went in, whatever they hold.
    void awkwardTextsRoundTrip_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QByteArray>("bytes");  // the file, when it is fixed
        QTest::newRow("blanks at both ends")
            << QStringLiteral("  a ") << QStringLiteral(" b  ") << QByteArray(" 1 \r\n  a \r\n b  \r\n");
        QTest::newRow("quotes and commas") << QStringLiteral("\"x\", y") << QStringLiteral("1,2,\"3\"")
                                           << QByteArray(" 1 \r\n\"x\", y\r\n1,2,\"3\"\r\n");
        QTest::newRow("only blanks") << QStringLiteral("   ") << QStringLiteral(" ")
                                     << QByteArray(" 1 \r\n   \r\n \r\n");
        QTest::newRow("empty texts") << QString() << QString() << QByteArray(" 1 \r\n\r\n\r\n");
        QTest::newRow("line break kept as LF")
            << QStringLiteral("h") << QStringLiteral("one\ntwo\n") << QByteArray(" 1 \r\nh\r\none\ntwo\n\r\n");
        QTest::newRow("non-ASCII in UTF-8") << QStringLiteral("Ärger") << QStringLiteral("école €")
                                            << QByteArray(" 1 \r\n\xC3\x84rger\r\n\xC3\xA9"
                                                          "cole \xE2\x82\xAC\r\n");
        QTest::newRow("looks like a count")
            << QStringLiteral(" 5 ") << QStringLiteral("7") << QByteArray(" 1 \r\n 5 \r\n7\r\n");
    }
    void awkwardTextsRoundTrip()
    {
        QFETCH(QString, handle);
        QFETCH(QString, data);
        QFETCH(QByteArray, bytes);
        RecordStore store;
        QVERIFY(store.AppendRecord(handle, data));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()), bytes);

        RecordStore back;
        QVERIFY(!back.LoadRecords().damaged);
        QCOMPARE(back.RecordCount(), qint16(1));
        QCOMPARE(back.HandleText(1), handle);
        QCOMPARE(back.DataText(1), data);
    }

    // CR LF and a lone CR typed or pasted into a text become LF, so the file
    // never holds a line end inside a text.
    void lineBreaksEnterTheStoreAsLf()
    {
        RecordStore store;
        store.AppendRecord(QStringLiteral("a\r\nb"), QStringLiteral("c\rd\r\n"));
        QCOMPARE(store.HandleText(1), QStringLiteral("a\nb"));
        QCOMPARE(store.DataText(1), QStringLiteral("c\nd\n"));
        store.AppendRecord(QStringLiteral("next"), QStringLiteral("record"));
        QVERIFY(store.SaveRecords().ok);
        RecordStore back;
        back.LoadRecords();
        QCOMPARE(back.RecordCount(), qint16(2));
        QCOMPARE(back.DataText(1), QStringLiteral("c\nd\n"));
        QCOMPARE(back.HandleText(2), QStringLiteral("next"));
    }

    // Files the program did not write itself, which must still read whole.
    void readsForeignFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");  // handle, data, handle, data…
        QTest::newRow("last line without CR LF")
            << QByteArray(" 2 \r\ncat\r\nTom\r\ndog\r\nRex") << QStringList{"cat", "Tom", "dog", "Rex"};
        QTest::newRow("empty lines after the counted records")
            << QByteArray(" 1 \r\ncat\r\nTom\r\n\r\n\r\n") << QStringList{"cat", "Tom"};
        QTest::newRow("a lone LF after the last CR LF")
            << QByteArray(" 1 \r\ncat\r\nTom\r\n\n") << QStringList{"cat", "Tom"};
        QTest::newRow("LF line ends, an empty line at the end")
            << QByteArray(" 1 \ncat\nTom\n\n") << QStringList{"cat", "Tom"};
        QTest::newRow("LF line ends") << QByteArray(" 2 \ncat\nTom\ndog\nRex\n")
                                      << QStringList{"cat", "Tom", "dog", "Rex"};
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF 1 \r\n\xC3\xA9t\xC3\xA9\r\nsummer\r\n") << QStringList{"été", "summer"};
        QTest::newRow("Windows-1252") << QByteArray(" 1 \r\n\xC4rger\r\n\x80 5 \x93ok\x94\r\n")
                                      << QStringList{"Ärger", "€ 5 “ok”"};
        // Decided line by line: a line pasted in from an old file keeps its
        // letters, and so does every UTF-8 line around it.
        QTest::newRow("UTF-8 with one Windows-1252 line")
            << QByteArray(" 2 \r\ncaf\xC3\xA9\r\nna\xEFve\r\n\xE2\x82\xAC 5\r\n\x80 5\r\n")
            << QStringList{"café", "naïve", "€ 5", "€ 5"};
        QTest::newRow("byte-order mark before Windows-1252")
            << QByteArray("\xEF\xBB\xBF 1 \r\n\xC4rger\r\nsch\xF6n\r\n") << QStringList{"Ärger", "schön"};
        QTest::newRow("byte-order mark inside a text is kept")
            << QByteArray(" 1 \r\n\xEF\xBB\xBFh\r\nd\r\n")
            << QStringList{QChar(0xFEFF) + QStringLiteral("h"), "d"};
        QTest::newRow("lone CR inside a line becomes LF")
            << QByteArray(" 1 \r\na\rb\r\n\xC4\r\r\n") << QStringList{"a\nb", "Ä\n"};
        QTest::newRow("LF inside a CR LF line is kept")
            << QByteArray(" 1 \r\na\nb\r\nc\n\r\n") << QStringList{"a\nb", "c\n"};
        QTest::newRow("count without blanks, rest of line ignored")
            << QByteArray("1, trailing words\r\nh\r\nd\r\n") << QStringList{"h", "d"};
        QTest::newRow("count with leading zeros")
            << QByteArray(" 0000001 \r\nh\r\nd\r\n") << QStringList{"h", "d"};
        QTest::newRow("count after empty lines")
            << QByteArray("\r\n\r\n 1 \r\nh\r\nd\r\n") << QStringList{"h", "d"};
        QTest::newRow("empty data line") << QByteArray(" 1 \r\nh\r\n\r\n") << QStringList{"h", ""};
        QTest::newRow("zero bytes") << QByteArray() << QStringList{};
        QTest::newRow("count 0") << QByteArray(" 0 \r\n") << QStringList{};
    }
    void readsForeignFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        RecordStore store;
        RecordStore::LoadResult result;
        load(store, bytes, &result);
        QVERIFY2(!result.damaged, qPrintable(result.problem));
        QCOMPARE(int(store.RecordCount()), int(texts.size() / 2));
        for (int n = 1; n <= store.RecordCount(); ++n) {
            QCOMPARE(store.HandleText(n), texts.at(2 * n - 2));
            QCOMPARE(store.DataText(n), texts.at(2 * n - 1));
        }
        QVERIFY(damagedCopies(m_dir.path()).isEmpty());
    }

    // Lines after the counted records would be gone at the next save: the
    // user is told which ones were not loaded.
    void extraLinesAreNamed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("lines");
        QTest::newRow("a whole record") << QByteArray(" 1 \r\ncat\r\nTom\r\ndog\r\nRex\r\n")
                                        << QStringLiteral("lines 4 to 5 were not loaded");
        QTest::newRow("one line, empty lines around it")
            << QByteArray(" 1 \r\ncat\r\nTom\r\n\r\ndog\r\n\r\n\r\n") << QStringLiteral("line 5 was not loaded");
        QTest::newRow("count after empty lines, LF line ends")
            << QByteArray("\n\n 0 \na\nb\n\nc") << QStringLiteral("lines 4 to 7 were not loaded");
        QTest::newRow("a line of blanks is a text")
            << QByteArray(" 0 \r\n  \r\n") << QStringLiteral("line 2 was not loaded");
    }
    void extraLinesAreNamed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, lines);
        RecordStore store;
        RecordStore::LoadResult result;
        load(store, bytes, &result);
        QVERIFY(result.damaged);
        QVERIFY2(result.problem.contains(lines), qPrintable(result.problem));
        QCOMPARE(readAll(result.keptAs), bytes);
    }

    // A file read line by line in two encodings, with line breaks inside
    // its texts, is saved back as UTF-8, every record in its place.
    void mixedFileIsSavedAsUtf8()
    {
        RecordStore store;
        load(store,
             QByteArray("\xEF\xBB\xBF 3 \r\ncaf\xC3\xA9\r\nna\xEFve\r\nplain\r\na\rb\r\n\xC4\r\r\nx\ny\r\n"));
        QCOMPARE(store.RecordCount(), qint16(3));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()),
                 QByteArray(" 3 \r\ncaf\xC3\xA9\r\nna\xC3\xAFve\r\nplain\r\na\nb\r\n\xC3\x84\n\r\nx\ny\r\n"));
    }

    // A save writes each text where it lies: in the file as it was read
    // (also next to its line end), converted on reading, given by a change,
    // empty; and stores of more pieces than one system call takes, short
    // ones gathered and long ones between them.
    void saveWritesTextsFromWhereTheyLie_data()
    {
        QTest::addColumn<int>("appended");
        QTest::newRow("a few changes") << 1;
        QTest::newRow("thousands of pieces") << 3000;
    }

    void saveWritesTextsFromWhereTheyLie()
    {
        QFETCH(int, appended);
        RecordStore store;
        load(store, QByteArray(" 5 \r\nfirst\r\none\r\n\r\n\r\nna\xEFve\r\nx\ry\r\nkeep\r\nme\r\nlast\r\nend"));
        QCOMPARE(store.RecordCount(), qint16(5));
        store.ReplaceRecord(4, QStringLiteral("changed"), QStringLiteral("line\none"));
        store.DeleteRecord(2);
        for (int i = 0; i < appended; ++i)
            QVERIFY(store.AppendRecord(QStringLiteral("h%1").arg(i),
                                       i % 7 == 6  ? QString(600 + i % 50, u'x')
                                           : i % 3 ? QStringLiteral("d")
                                                   : QString()));
        QByteArray expected = RecordFile::countLine(store.RecordCount());
        for (int n = 1; n <= store.RecordCount(); ++n)
            expected += store.HandleText(n).toUtf8() + "\r\n" + store.DataText(n).toUtf8() + "\r\n";
        QVERIFY(expected.startsWith(" "));
        QVERIFY(expected.contains("\r\nna\xC3\xAFve\r\nx\ny\r\nchanged\r\nline\none\r\nlast\r\nend\r\n"));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()), expected);
        QCOMPARE(store.serialize(), expected);
        // What was written reads back as the store it came from.
        RecordStore again;
        QVERIFY(!again.LoadRecords().damaged);
        QCOMPARE(again.RecordCount(), store.RecordCount());
        QCOMPARE(again.serialize(), expected);
    }

    // A copy of the store's texts, as a list holds it, stays as it was
    // whatever changes the store afterwards.
    void textsCopyStaysAsItWas()
    {
        RecordStore store;
        load(store, QByteArray(" 3 \r\na\r\n1\r\nb\r\n2\r\nc\r\n3\r\n"));
        const RecordTexts before = store.texts();
        store.ReplaceRecord(1, QStringLiteral("A"), QStringLiteral("one"));
        store.DeleteRecord(2);
        QVERIFY(store.AppendRecord(QStringLiteral("d"), QStringLiteral("4")));
        const QStringList now{store.HandleText(1), store.DataText(1), store.HandleText(2), store.HandleText(3)};
        QCOMPARE(now, (QStringList{"A", "one", "c", "d"}));
        const QStringList kept{before.handle(1), before.data(1),   before.handle(2),
                               before.data(2),   before.handle(3), before.data(3)};
        QCOMPARE(kept, (QStringList{"a", "1", "b", "2", "c", "3"}));
    }

    void extraLinesAreGoneAfterTheNextSave()
    {
        RecordStore store;
        load(store, QByteArray(" 1 \r\ncat\r\nTom\r\ndog\r\nRex\r\n"));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()), QByteArray(" 1 \r\ncat\r\nTom\r\n"));
    }

    // A file that does not read back whole: what can be read is loaded, and
    // the file as it was is kept aside before any save can replace it.
    void damagedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("loaded");
        QTest::newRow("ends early") << QByteArray(" 3 \r\na\r\n1\r\nb\r\n2\r\nc\r\n") << 2;
        QTest::newRow("more lines than counted") << QByteArray(" 1 \r\ncat\r\nTom\r\ndog\r\nRex\r\n") << 1;
        QTest::newRow("negative count") << QByteArray(" -1 \r\na\r\n1\r\n") << 0;
        QTest::newRow("count too large") << QByteArray(" 40000 \r\na\r\n1\r\n") << 0;
        QTest::newRow("no number") << QByteArray("cat\r\nTom\r\n") << 0;
        QTest::newRow("only blanks") << QByteArray("   \r\n") << 0;
    }
    void damagedFileIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, loaded);
        RecordStore store;
        RecordStore::LoadResult result;
        load(store, bytes, &result);
        QVERIFY(result.damaged);
        QVERIFY(!result.problem.isEmpty());
        QCOMPARE(int(store.RecordCount()), loaded);

        const QStringList copies = damagedCopies(m_dir.path());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(result.keptAs, m_dir.path() + u'/' + copies.first());
        QCOMPARE(readAll(result.keptAs), bytes);
        QCOMPARE(readAll(listPath()), bytes);  // loading writes nothing

        // Later starts with the same file name the copy kept already and
        // keep no other.
        for (int start = 0; start < 3; ++start) {
            RecordStore again;
            const auto next = again.LoadRecords();
            QVERIFY(next.damaged);
            QCOMPARE(next.keptAs, result.keptAs);
        }
        QCOMPARE(damagedCopies(m_dir.path()).size(), 1);

        // A file damaged otherwise gets a copy of its own, never over the first.
        const QByteArray other = QByteArray("\r\n") + bytes;
        writeAll(listPath(), other);
        RecordStore third;
        const auto otherResult = third.LoadRecords();
        QVERIFY(otherResult.damaged);
        QCOMPARE(damagedCopies(m_dir.path()).size(), 2);
        QVERIFY(otherResult.keptAs != result.keptAs);
        QCOMPARE(readAll(otherResult.keptAs), other);
        QCOMPARE(readAll(result.keptAs), bytes);
    }

    // A file that cannot be read, of which no copy can be kept either, is
    // never written over: the store may lack what it holds.
    void unreadableFileIsNeverWrittenOver()
    {
        const QString unreadable = QStringLiteral("/proc/self/clear_refs");  // refuses every read
        if (!QFileInfo(unreadable).isFile())
            QSKIP("this system has no file that refuses every read");
        QVERIFY(QFile::link(unreadable, listPath()));

        RecordStore store;
        const auto result = store.LoadRecords();
        QVERIFY(result.damaged);
        QVERIFY(result.keptAs.isEmpty());
        QCOMPARE(store.RecordCount(), qint16(0));

        store.AppendRecord(QStringLiteral("new"), QStringLiteral("record"));
        const auto saved = store.SaveRecords();
        QVERIFY(!saved.ok);
        QVERIFY2(saved.error.contains(QStringLiteral("not written over")), qPrintable(saved.error));
        QCOMPARE(QFileInfo(listPath()).symLinkTarget(), unreadable);
        QVERIFY(damagedCopies(m_dir.path()).isEmpty());
    }

    void missingFileIsAnEmptyStore()
    {
        RecordStore store;
        const auto result = store.LoadRecords();
        QVERIFY(!result.damaged);
        QCOMPARE(store.RecordCount(), qint16(0));
        QCOMPARE(store.slotCount(), qsizetype(0));
    }

    void folderNamedListDatIsNoFile()
    {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("list.dat")));
        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        QCOMPARE(store.RecordCount(), qint16(0));

        // Nor can a save put a file where the folder is; it says so.
        store.AppendRecord(QStringLiteral("a"), QStringLiteral("b"));
        const auto saved = store.SaveRecords();
        QVERIFY(!saved.ok);
        QVERIFY(!saved.error.isEmpty());
        QVERIFY(QFileInfo(listPath()).isDir());
    }

    void hiddenAndReadOnlyFilesLoad()
    {
        writeAll(listPath(), kCatDog);
        QFile::setPermissions(listPath(), QFile::ReadOwner | QFile::ReadUser);
        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        QCOMPARE(store.RecordCount(), qint16(2));
    }

    void deleteMovesLaterRecordsDownAndLeavesACopy()
    {
        RecordStore store;
        load(store, QByteArray(" 3 \r\na\r\n1\r\nb\r\n2\r\nc\r\n3\r\n"));
        store.DeleteRecord(1);
        QCOMPARE(store.RecordCount(), qint16(2));
        QCOMPARE(store.HandleText(1), QStringLiteral("b"));
        QCOMPARE(store.HandleText(2), QStringLiteral("c"));
        // The slot above the count still holds a copy of the former last record.
        QCOMPARE(store.slotCount(), qsizetype(4));
        QCOMPARE(store.HandleText(3), QStringLiteral("c"));
        QCOMPARE(store.DataText(3), QStringLiteral("3"));

        QVERIFY(store.AppendRecord(QStringLiteral("d"), QStringLiteral("4")));
        QCOMPARE(store.slotCount(), qsizetype(4));
        QCOMPARE(store.HandleText(3), QStringLiteral("d"));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()), QByteArray(" 3 \r\nb\r\n2\r\nc\r\n3\r\nd\r\n4\r\n"));
    }

    void replaceKeepsThePlaceAndDuplicatesAreKept()
    {
        RecordStore store;
        load(store, kCatDog);
        store.ReplaceRecord(1, QStringLiteral("dog"), QStringLiteral("Fido"));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(readAll(listPath()), QByteArray(" 2 \r\ndog\r\nFido\r\ndog\r\nRex\r\n"));
    }

    void foldedCopiesFollowEveryChange()
    {
        RecordStore store;
        store.AppendRecord(QStringLiteral("ÄRGER"), QStringLiteral("École"));
        QCOMPARE(store.FoldedHandle(1), QStringLiteral("ärger"));
        QCOMPARE(store.FoldedData(1), QStringLiteral("école"));
        const quint64 before = store.generation();
        store.ReplaceRecord(1, QStringLiteral("Big"), QStringLiteral("CAT"));
        QCOMPARE(store.FoldedHandle(1), QStringLiteral("big"));
        QCOMPARE(store.FoldedData(1), QStringLiteral("cat"));
        QVERIFY(store.generation() > before);
    }

    void appendRefusesBeyondTheLargestCount()
    {
        RecordStore store;
        for (int i = 0; i < RecordStore::MaxRecords; ++i)
            QVERIFY(store.AppendRecord(QStringLiteral("h"), QStringLiteral("d")));
        QCOMPARE(store.RecordCount(), qint16(32767));
        QVERIFY(!store.AppendRecord(QStringLiteral("one"), QStringLiteral("too many")));
        QCOMPARE(store.RecordCount(), qint16(32767));
        QCOMPARE(store.HandleText(32767), QStringLiteral("h"));

        QVERIFY(store.SaveRecords().ok);
        RecordStore back;
        QVERIFY(!back.LoadRecords().damaged);
        QCOMPARE(back.RecordCount(), qint16(32767));
    }

    // A failed save leaves the previous file whole and says why.
    void failedSaveKeepsTheOldFile()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders; the full-disk case covers this as root");
        writeAll(listPath(), kCatDog);
        RecordStore store;
        store.LoadRecords();
        store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed"));
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        const auto saved = store.SaveRecords();
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved.ok);
        QVERIFY(!saved.error.isEmpty());
        QCOMPARE(readAll(listPath()), kCatDog);
        QCOMPARE(store.RecordCount(), qint16(3));  // the store keeps the change
    }

    void saveIntoAFullFilesystemKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("room");  // bytes the disk still takes
        // A record takes about 210 bytes, a write buffer 1 MB.
        QTest::newRow("smaller than a write buffer") << 10 << 0;
        QTest::newRow("larger than a write buffer") << 6000 << 0;
        // Part of the file still fits: the write stops short, then fails.
        QTest::newRow("nearly full, part of it fits") << 500 << 16384;
        // A whole buffer reaches the disk, the next one only in part.
        QTest::newRow("a buffer fits, the next one does not") << 12000 << 1536 * 1024;
    }
    void saveIntoAFullFilesystemKeepsTheOldFile()
    {
        const SmallDisk mountPoint("4m");
        if (const char *why = mountPoint.whyNot())
            QSKIP(why);
        const auto backHome = qScopeGuard([&] { Folders::setProgramFolderPathForTesting(m_dir.path()); });
        Folders::setProgramFolderPathForTesting(mountPoint.path());
        const QString path = mountPoint.path() + QStringLiteral("/list.dat");
        writeAll(path, kCatDog);

        // Fill the disk to a few bytes short of full, so that even a small
        // save only fails when its last bytes reach the disk.
        {
            QFile filler(mountPoint.path() + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'f');
            while (filler.write(block) == block.size()) { }
            QFETCH(int, room);
            QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
        }

        QFETCH(int, records);
        RecordStore store;
        store.LoadRecords();
        for (int i = 0; i < records; ++i)
            store.AppendRecord(QStringLiteral("h%1").arg(i), QString(200, u'x'));
        const auto saved = store.SaveRecords();
        const QByteArray after = readAll(path);

        QVERIFY(!saved.ok);
        // The reason is the real one, not "Unknown error".
        QVERIFY2(saved.error.contains(QStringLiteral("No space left on device")), qPrintable(saved.error));
        QCOMPARE(after, kCatDog);
        // Nor is anything left of the failed save.
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("list.dat")}));
    }

    // --- Only regular files are ever written ----------------------------

    // A pipe, a device or a link that does not end at a regular file, in the
    // place of list.dat or QZ.ini: told at the start, never read, every save
    // refused, and everything stays exactly as it was.
    void onlyRegularFilesAreWritten_data()
    {
        QTest::addColumn<int>("thing");
        QTest::addColumn<QString>("words");  // what the user is told it is
        QTest::newRow("named pipe") << int(Thing::Fifo)
                                    << QStringLiteral("is a named pipe (FIFO), not a regular file");
        QTest::newRow("link to a named pipe")
            << int(Thing::LinkToFifo) << QStringLiteral("which is a named pipe (FIFO), not a regular file");
        QTest::newRow("device node") << int(Thing::Device)
                                     << QStringLiteral("is a character device, not a regular file");
        QTest::newRow("link to a device node")
            << int(Thing::LinkToDevice) << QStringLiteral("which is a character device, not a regular file");
        QTest::newRow("link to nothing") << int(Thing::LinkToNothing) << QStringLiteral("which does not exist");
        QTest::newRow("link to a folder") << int(Thing::LinkToFolder) << QStringLiteral("which is a directory");
        QTest::newRow("loop of links") << int(Thing::LinkLoop) << QStringLiteral("too many links");
    }
    void onlyRegularFilesAreWritten()
    {
        QFETCH(int, thing);
        QFETCH(QString, words);
        const auto kind = Thing(thing);
        if ((kind == Thing::Device || kind == Thing::LinkToDevice) && geteuid() != 0)
            QSKIP("making a device node needs root");
        const QString settings = m_dir.path() + QStringLiteral("/QZ.ini");
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("elsewhere")));
        make(kind, listPath());
        make(kind, settings);
        const QStringList before = snapshot();

        RecordStore store;
        const auto loaded = store.LoadRecords();
        QVERIFY(!loaded.damaged);
        QVERIFY(loaded.notAFile);
        QVERIFY2(loaded.problem.contains(words), qPrintable(loaded.problem));
        QCOMPARE(store.RecordCount(), qint16(0));

        QVERIFY(store.AppendRecord(QStringLiteral("new"), QStringLiteral("record")));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto saved = store.SaveRecords();
            QVERIFY(!saved.ok);
            QVERIFY2(saved.error.contains(words), qPrintable(saved.error));
        }
        QString why;
        QVERIFY(!WholeFile::write(settings, QByteArray(" 7200 \r\n"), &why));
        QVERIFY2(why.contains(words), qPrintable(why));
        QCOMPARE(snapshot(), before);
    }

    // New files are the owner's alone; a file that exists keeps the mode the
    // user gave it, also at the end of a link, and the link stays.
    void savedFilesModes_data()
    {
        QTest::addColumn<int>("existing");  // mode of the file there before, -1: none
        QTest::addColumn<bool>("linked");  // list.dat is a link to the file
        QTest::addColumn<int>("mode");  // mode of the file afterwards
        QTest::newRow("new file") << -1 << false << 0600;
        QTest::newRow("existing, the user's mode") << 0640 << false << 0640;
        QTest::newRow("existing, readable by all") << 0644 << false << 0644;
        QTest::newRow("link to a file") << 0660 << true << 0660;
    }
    void savedFilesModes()
    {
        QFETCH(int, existing);
        QFETCH(bool, linked);
        QFETCH(int, mode);
        QString target = listPath();
        if (linked) {
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("elsewhere")));
            target = m_dir.path() + QStringLiteral("/elsewhere/records.dat");
            QVERIFY(::symlink("elsewhere/records.dat", QFile::encodeName(listPath()).constData()) == 0);
        }
        if (existing >= 0) {
            writeAll(target, kCatDog);
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(existing)) == 0);
        }
        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed")));
        QVERIFY(store.SaveRecords().ok);
        QCOMPARE(modeOf(target), mode);
        if (linked)
            QCOMPARE(QFile::symLinkTarget(listPath()), target);

        // The window settings are written the same way.
        const QString settings = m_dir.path() + QStringLiteral("/QZ.ini");
        QVERIFY(WholeFile::write(settings, QByteArray(" 7200 \r\n")));
        QCOMPARE(modeOf(settings), 0600);
        QVERIFY(::chmod(QFile::encodeName(settings).constData(), 0604) == 0);
        QVERIFY(WholeFile::write(settings, QByteArray(" 7215 \r\n")));
        QCOMPARE(modeOf(settings), 0604);
    }

    // A copy kept of a damaged file holds records too: it is the owner's
    // alone, whatever the file's own mode.
    void damagedCopiesAreTheOwnersAlone()
    {
        writeAll(listPath(), QByteArray(" 3 \r\na\r\n1\r\n"));
        QVERIFY(::chmod(QFile::encodeName(listPath()).constData(), 0644) == 0);
        RecordStore store;
        const auto loaded = store.LoadRecords();
        QVERIFY(loaded.damaged);
        QCOMPARE(modeOf(loaded.keptAs), 0600);
    }

    // --- Changes made by another program ---------------------------------

    void changesMadeElsewhereAreKeptAside_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("savedFirst");  // the store has written the file itself before
        for (const auto &c : kElsewhere) {
            QTest::addRow("%s, after loading", c.name) << int(c.how) << false;
            QTest::addRow("%s, after a save", c.name) << int(c.how) << true;
        }
    }
    void changesMadeElsewhereAreKeptAside()
    {
        QFETCH(int, how);
        QFETCH(bool, savedFirst);
        const auto elsewhere = Elsewhere(how);
        if (elsewhere != Elsewhere::Created)
            writeAll(listPath(), kCatDog);
        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        if (savedFirst) {
            QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed")));
            const auto own = store.SaveRecords();
            QVERIFY(own.ok);
            QVERIFY(own.changedKeptAs.isEmpty());
        }

        QByteArray theirs;  // what the other program leaves in the file
        switch (elsewhere) {
        case Elsewhere::Untouched:
            break;
        case Elsewhere::Replaced: {
            theirs = QByteArray(" 1 \r\nfox\r\nRed\r\n");
            const QString temporary = listPath() + QStringLiteral(".new");
            writeAll(temporary, theirs);
            QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(listPath()).constData())
                    == 0);
            break;
        }
        case Elsewhere::EditedInPlace: {
            // Same inode, same size, and the modification time set back:
            // only the bytes tell.
            theirs = readAll(listPath()).replace("Tom", "Tim");
            QVERIFY(editInPlaceKeepingTime(listPath(), theirs));
            break;
        }
        case Elsewhere::Created:
            theirs = QByteArray(" 1 \r\nfox\r\nRed\r\n");
            writeAll(listPath(), theirs);
            break;
        case Elsewhere::Removed:
            QVERIFY(QFile::remove(listPath()));
            break;
        }

        QVERIFY(store.AppendRecord(QStringLiteral("gnu"), QStringLiteral("Gus")));
        const auto saved = store.SaveRecords();
        QVERIFY2(saved.ok, qPrintable(saved.error));
        const QStringList copies = changedCopies();
        if (theirs.isNull()) {
            // Nothing changed, or nothing is left to keep.
            QVERIFY(copies.isEmpty());
            QVERIFY(saved.changedKeptAs.isEmpty());
        } else {
            QCOMPARE(copies.size(), 1);
            QCOMPARE(saved.changedKeptAs, QStringList{m_dir.path() + u'/' + copies.first()});
            QCOMPARE(readAll(saved.changedKeptAs.value(0)), theirs);
        }
        RecordStore back;
        QVERIFY(!back.LoadRecords().damaged);
        QCOMPARE(back.RecordCount(), store.RecordCount());
        QCOMPARE(back.HandleText(back.RecordCount()), QStringLiteral("gnu"));

        // The file is the store's own again: the next save keeps nothing.
        QVERIFY(store.AppendRecord(QStringLiteral("hen"), QStringLiteral("Hal")));
        const auto next = store.SaveRecords();
        QVERIFY(next.ok);
        QVERIFY(next.changedKeptAs.isEmpty());
        QCOMPARE(changedCopies().size(), copies.size());
    }

    // Where list.dat is a link, a file another program put at its end is
    // kept beside list.dat, where the user looks, however many saves the
    // store made before.
    void aChangeBehindALinkIsKeptBesideIt_data()
    {
        QTest::addColumn<int>("savesBefore");
        QTest::newRow("after loading") << 0;
        QTest::newRow("after a save") << 1;
        QTest::newRow("after two saves") << 2;
    }
    void aChangeBehindALinkIsKeptBesideIt()
    {
        QFETCH(int, savesBefore);
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("elsewhere")));
        const QString target = m_dir.path() + QStringLiteral("/elsewhere/records.dat");
        QVERIFY(::symlink("elsewhere/records.dat", QFile::encodeName(listPath()).constData()) == 0);
        writeAll(target, kCatDog);
        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        for (int n = 0; n < savesBefore; ++n) {
            QVERIFY(store.AppendRecord(QStringLiteral("eel"), QString::number(n)));
            QVERIFY(store.SaveRecords().ok);
        }
        const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
        writeAll(target + QStringLiteral(".new"), theirs);
        QVERIFY(::rename(QFile::encodeName(target + QStringLiteral(".new")).constData(),
                         QFile::encodeName(target).constData())
                == 0);

        QVERIFY(store.AppendRecord(QStringLiteral("gnu"), QStringLiteral("Gus")));
        const auto saved = store.SaveRecords();
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QCOMPARE(changedCopies().size(), 1);
        QCOMPARE(saved.changedKeptAs, QStringList{m_dir.path() + u'/' + changedCopies().first()});
        QCOMPARE(readAll(saved.changedKeptAs.value(0)), theirs);
        QVERIFY(QDir(m_dir.path() + QStringLiteral("/elsewhere"))
                    .entryList({QStringLiteral("records.dat.*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
        QCOMPARE(QFile::symLinkTarget(listPath()), target);
    }

    // A change that could not be kept aside is never written over.
    void aChangeThatCannotBeKeptIsNotWrittenOver()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        writeAll(listPath(), kCatDog);
        RecordStore store;
        store.LoadRecords();
        const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
        writeAll(listPath(), theirs);
        // The folder takes no new file, so no copy; the file itself could
        // still be written in place by a careless save.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed"));
        const auto saved = store.SaveRecords();
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved.ok);
        QCOMPARE(readAll(listPath()), theirs);
    }

    // Whatever stands in the file's place at the very moment a write puts
    // its own there is compared with the file as last read or written, and
    // kept when it differs, also where files cannot be swapped.
    void aWriteKeepsWhatItSwapsOut_data()
    {
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<int>("how");
        for (const bool exchange : {true, false}) {
            for (const auto &c : kElsewhere)
                QTest::addRow("%s, %s", exchange ? "swapped" : "renamed", c.name) << exchange << int(c.how);
        }
    }
    void aWriteKeepsWhatItSwapsOut()
    {
        QFETCH(bool, exchange);
        QFETCH(int, how);
        const WholeFile::Moments swapping;
        const NoExchange renaming;
        const WholeFile::Moments *moments = exchange ? &swapping : &renaming;
        const QString path = m_dir.path() + QStringLiteral("/QZ.ini");
        const QByteArray ours(" 7200 \r\n 5000 \r\n");
        WholeFile::Stamp stamp = WholeFile::Stamp::missing();
        if (Elsewhere(how) != Elsewhere::Created)
            QVERIFY(WholeFile::write(path, ours, nullptr, &stamp, nullptr, moments));

        QByteArray theirs;
        switch (Elsewhere(how)) {
        case Elsewhere::Untouched:
            break;
        case Elsewhere::Replaced:
        case Elsewhere::Created:
            theirs = QByteArray(" 9000 \r\n");
            writeAll(path + QStringLiteral(".new"), theirs);
            QVERIFY(::chmod(QFile::encodeName(path + QStringLiteral(".new")).constData(), 0644) == 0);
            QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                             QFile::encodeName(path).constData())
                    == 0);
            break;
        case Elsewhere::EditedInPlace: {
            // Same inode, size and modification time, within the clock's grain.
            theirs = QByteArray(ours).replace("5000", "6000");
            QVERIFY(editInPlaceKeepingTime(path, theirs));
            break;
        }
        case Elsewhere::Removed:
            QVERIFY(QFile::remove(path));
            break;
        }

        WholeFile::Replacement replacement;
        replacement.expected = stamp;
        QString why;
        const QByteArray next(" 7215 \r\n");
        QVERIFY2(WholeFile::write(path, next, &why, nullptr, &replacement, moments), qPrintable(why));
        QCOMPARE(readAll(path), next);
        QCOMPARE(replacement.exchanged, exchange);
        const QStringList kept =
            QDir(m_dir.path()).entryList({QStringLiteral("QZ.ini.*")}, QDir::Files | QDir::Hidden);
        if (theirs.isNull()) {
            QVERIFY(replacement.keptAs.isEmpty());
            QVERIFY2(kept.isEmpty(), qPrintable(kept.join(u' ')));
        } else {
            QCOMPARE(kept.size(), 1);
            QCOMPARE(replacement.keptAs, QStringList{m_dir.path() + u'/' + kept.first()});
            QVERIFY(WholeFile::keptCopyNames(QStringLiteral("QZ.ini")).match(kept.first()).hasMatch());
            QVERIFY(kept.first().startsWith(QStringLiteral("QZ.ini.changed-")));
            QCOMPARE(readAll(replacement.keptAs.value(0)), theirs);
            QCOMPARE(modeOf(replacement.keptAs.value(0)) & 077, 0);
        }
    }

    // A change made the moment a write has returned, or once the file's
    // times have settled, is told and kept by the next write: a small file
    // (written within one tick of the clock), a large one (its times
    // settle while it is written), and a file whose times are taken as
    // settled, as those of a file written long ago. An edit in place that
    // puts the modification time back leaves only its change time, which
    // the swap itself sets anew.
    void aChangeAfterAWriteIsKept_data()
    {
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<int>("how");
        const struct
        {
            const char *name;
            Elsewhere how;
        } changes[] = {
            {"untouched", Elsewhere::Untouched},
            {"edited in place, same size and time", Elsewhere::EditedInPlace},
            {"replaced", Elsewhere::Replaced},
        };
        for (const bool exchange : {true, false}) {
            for (const int size : {16, 4 << 20}) {
                for (const bool settled : {false, true}) {
                    for (const auto &c : changes)
                        QTest::addRow("%s, %d bytes, %s, %s", exchange ? "swapped" : "renamed", size,
                                      settled ? "times settled" : "right after", c.name)
                            << exchange << size << settled << int(c.how);
                }
            }
        }
    }
    void aChangeAfterAWriteIsKept()
    {
        QFETCH(bool, exchange);
        QFETCH(int, size);
        QFETCH(bool, settled);
        QFETCH(int, how);
        const WholeFile::Moments swapping;
        const NoExchange renaming;
        const WholeFile::Moments *moments = exchange ? &swapping : &renaming;
        const QString path = listPath();
        QByteArray ours(size, 'o');
        ours[0] = ' ';
        WholeFile::Stamp stamp;
        QVERIFY(WholeFile::write(path, ours, nullptr, &stamp, nullptr, moments));
        QVERIFY(stamp.known && stamp.exists);
        if (settled) {
            // What a file written long ago is: the clock is past its times.
            QTRY_VERIFY_WITH_TIMEOUT(coarseClockNs() > qMax(stamp.modifiedNs, stamp.changedNs), 1000);
            stamp.settled = true;
            stamp.digest = 0;
        }

        QByteArray theirs;
        switch (Elsewhere(how)) {
        case Elsewhere::EditedInPlace:
            theirs = QByteArray(ours).replace(size / 2, 5, "their");
            QVERIFY(editInPlaceKeepingTime(path, theirs));
            break;
        case Elsewhere::Replaced:
            theirs = QByteArray(ours).replace(size / 2, 5, "their");
            writeAll(path + QStringLiteral(".new"), theirs);
            QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                             QFile::encodeName(path).constData())
                    == 0);
            break;
        default:
            break;
        }
        QCOMPARE(WholeFile::changeSince(stamp, path),
                 theirs.isNull() ? WholeFile::Change::None : WholeFile::Change::Changed);

        WholeFile::Replacement replacement;
        replacement.expected = stamp;
        QString why;
        const QByteArray next(" next\r\n");
        QVERIFY2(WholeFile::write(path, next, &why, nullptr, &replacement, moments), qPrintable(why));
        QCOMPARE(readAll(path), next);
        if (theirs.isNull()) {
            QVERIFY(replacement.keptAs.isEmpty());
            QVERIFY(changedCopies().isEmpty());
        } else {
            QCOMPARE(changedCopies().size(), 1);
            QCOMPARE(replacement.keptAs, QStringList{m_dir.path() + u'/' + changedCopies().first()});
            QCOMPARE(readAll(replacement.keptAs.value(0)), theirs);
        }
    }

    // A change within the tick of the clock that stamped a file's times
    // can leave them as they were, so a stamp of a write is told by its
    // times alone only once the clock has moved past both; until then its
    // bytes tell. Small files are written well within one tick.
    void aStampIsSettledOnlyPastItsTimes()
    {
        for (int i = 0; i < 50; ++i) {
            WholeFile::Stamp stamp;
            QVERIFY(WholeFile::write(listPath(), QByteArray::number(i), nullptr, &stamp));
            if (coarseClockNs() <= qMax(stamp.modifiedNs, stamp.changedNs))
                QVERIFY2(!stamp.settled, qPrintable(QStringLiteral("write %1").arg(i)));
        }
    }

    // Another program replacing list.dat as fast as it can while the store
    // saves again and again: each of its versions is either still in
    // list.dat at the end or kept in a copy, unless that program replaced
    // it itself. The other program swaps files in one step too, so that it
    // knows which of its own versions it replaced.
    void aConcurrentWriterLosesNothing()
    {
        const QByteArray dir = QFile::encodeName(m_dir.path());
        writeAll(listPath(), kCatDog);
        writeAll(m_dir.path() + QStringLiteral("/probe"), "x");
        if (::renameat2(AT_FDCWD, (dir + "/probe").constData(), AT_FDCWD,
                        QFile::encodeName(listPath()).constData(), RENAME_EXCHANGE)
            != 0)
            QSKIP("the file system of the temporary folder cannot swap files in one step");
        QVERIFY(::rename((dir + "/probe").constData(), QFile::encodeName(listPath()).constData()) == 0);
        writeAll(listPath(), kCatDog);

        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        const auto version = [](int i) {
            // Every version of its own size, so that copies are told apart fast.
            return QByteArray(" 1 \r\nv") + QByteArray::number(i) + "\r\n" + QByteArray(i, 'x') + "\r\n";
        };
        constexpr int kVersions = 600;
        std::atomic<bool> done{false};
        std::set<QByteArray> replacedByItself;
        std::thread writer([&] {
            const QByteArray target = QFile::encodeName(listPath());
            const QByteArray temporary = dir + "/writer.tmp";
            for (int i = 0; i < kVersions; ++i) {
                const QByteArray bytes = version(i);
                FILE *f = std::fopen(temporary.constData(), "wb");
                std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
                std::fclose(f);
                if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE)
                    != 0) {
                    ::rename(temporary.constData(), target.constData());
                    continue;
                }
                QFile out(QFile::decodeName(temporary));
                if (out.open(QIODevice::ReadOnly))
                    replacedByItself.insert(out.readAll());
                ::unlink(temporary.constData());
                ::usleep(useconds_t(i % 7) * 50);
            }
            done = true;
        });
        int saves = 0;
        bool allSaved = true;
        while (!done) {
            store.AppendRecord(QStringLiteral("own"), QString::number(saves));
            allSaved = store.SaveRecords().ok && allSaved;
            ++saves;
        }
        writer.join();
        QVERIFY(allSaved);

        std::set<QByteArray> found{readAll(listPath())};
        for (const QString &copy : changedCopies())
            found.insert(readAll(m_dir.path() + u'/' + copy));
        QStringList lost;
        for (int i = 0; i < kVersions; ++i) {
            if (!replacedByItself.count(version(i)) && !found.count(version(i)))
                lost << QString::number(i);
        }
        QVERIFY2(lost.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 versions lost in %3 saves: %4")
                                .arg(lost.size())
                                .arg(kVersions)
                                .arg(saves)
                                .arg(lost.join(u' '))));
    }

    // At the end, records the store wrote and another program's list.dat
    // no longer holds are kept beside it; list.dat stays that program's.
    void ownRecordsAreKeptAtTheEnd_data()
    {
        QTest::addColumn<bool>("saved");  // the store wrote the file itself
        QTest::addColumn<QString>("elsewhere");  // what another program did then
        QTest::addColumn<bool>("kept");
        QTest::newRow("untouched") << true << QStringLiteral("nothing") << false;
        QTest::newRow("replaced with other records") << true << QStringLiteral("other") << true;
        QTest::newRow("replaced with the same records") << true << QStringLiteral("same") << false;
        QTest::newRow("replaced, one text differs") << true << QStringLiteral("edited") << true;
        QTest::newRow("removed") << true << QStringLiteral("removed") << true;
        QTest::newRow("replaced, nothing written by the store") << false << QStringLiteral("other") << false;
    }
    void ownRecordsAreKeptAtTheEnd()
    {
        QFETCH(bool, saved);
        QFETCH(QString, elsewhere);
        QFETCH(bool, kept);
        writeAll(listPath(), kCatDog);
        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        if (saved) {
            QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed\nline two")));
            QVERIFY(store.SaveRecords().ok);
        }
        const QByteArray ours = store.serialize();
        QByteArray theirs = readAll(listPath());
        if (elsewhere == u"other")
            theirs = QByteArray(" 1 \r\nfox\r\nRed\r\n");
        else if (elsewhere == u"same")
            theirs = QByteArray(ours).replace(" 3 \r\n", "3\r\n");  // the same records, told differently
        else if (elsewhere == u"edited")
            theirs = QByteArray(ours).replace("Rex", "Rax");
        if (elsewhere == u"removed") {
            QVERIFY(QFile::remove(listPath()));
        } else if (elsewhere != u"nothing") {
            writeAll(listPath() + QStringLiteral(".new"), theirs);
            QVERIFY(::rename(QFile::encodeName(listPath() + QStringLiteral(".new")).constData(),
                             QFile::encodeName(listPath()).constData())
                    == 0);
        }
        if (elsewhere == u"same") {
            RecordStore check;
            QVERIFY(!check.LoadRecords().damaged);
            QCOMPARE(check.RecordCount(), store.RecordCount());
        }

        const RecordStore::EndResult end = store.keepOwnRecordsAtEnd();
        const QStringList copies =
            QDir(m_dir.path()).entryList({QStringLiteral("list.dat.brevlo-*")}, QDir::Files);
        QCOMPARE(end.needed, kept);
        QCOMPARE(readAll(listPath()), elsewhere == u"removed" ? QByteArray("<missing>") : theirs);
        if (!kept) {
            QVERIFY(end.keptAs.isEmpty());
            QVERIFY(copies.isEmpty());
            return;
        }
        QCOMPARE(copies.size(), 1);
        QCOMPARE(end.keptAs, m_dir.path() + u'/' + copies.first());
        QVERIFY(WholeFile::keptCopyNames(QStringLiteral("list.dat")).match(copies.first()).hasMatch());
        QCOMPARE(readAll(end.keptAs), ours);
        QCOMPARE(modeOf(end.keptAs), 0600);
        // Asked again (the window closed after the uninstaller's question),
        // the same copy serves.
        QCOMPARE(store.keepOwnRecordsAtEnd().keptAs, end.keptAs);
    }

    // At the end, a list.dat that has become something that is no regular
    // file, or cannot be read, holds none of the store's records: they are
    // kept in a copy, and what list.dat is now is said.
    void ownRecordsAreKeptWhateverStandsThereAtTheEnd_data()
    {
        QTest::addColumn<QString>("thing");
        QTest::addColumn<QString>("words");  // in what the user is told
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("a directory");
        QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("a named pipe");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << QStringLiteral("a character device");
        QTest::newRow("loop of links") << QStringLiteral("loop") << QStringLiteral("too many links");
        QTest::newRow("unreadable") << QStringLiteral("unreadable") << QStringLiteral("Permission denied");
    }
    void ownRecordsAreKeptWhateverStandsThereAtTheEnd()
    {
        QFETCH(QString, thing);
        QFETCH(QString, words);
        if (thing == u"unreadable" && geteuid() == 0)
            QSKIP("root reads a file of any mode");
        writeAll(listPath(), kCatDog);
        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed")));
        QVERIFY(store.SaveRecords().ok);
        const QByteArray ours = store.serialize();

        const QByteArray list = QFile::encodeName(listPath());
        if (thing == u"unreadable") {
            QVERIFY(::chmod(list.constData(), 0) == 0);
        } else {
            QVERIFY(QFile::remove(listPath()));
            if (thing == u"folder")
                QVERIFY(::mkdir(list.constData(), 0700) == 0);
            else if (thing == u"fifo")
                QVERIFY(::mkfifo(list.constData(), 0600) == 0);
            else if (thing == u"zero")
                QVERIFY(::symlink("/dev/zero", list.constData()) == 0);
            else if (thing == u"loop")
                QVERIFY(::symlink("list.dat", list.constData()) == 0);
        }
        const RecordStore::EndResult end = store.keepOwnRecordsAtEnd();
        QVERIFY(end.needed);
        QVERIFY2(end.problem.contains(words), qPrintable(end.problem));
        const QStringList copies =
            QDir(m_dir.path()).entryList({QStringLiteral("list.dat.brevlo-*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(end.keptAs, m_dir.path() + u'/' + copies.first());
        QCOMPARE(readAll(end.keptAs), ours);
        QCOMPARE(modeOf(end.keptAs), 0600);
        if (thing == u"unreadable")
            QVERIFY(::chmod(list.constData(), 0600) == 0);
    }

    // A pipe or a link to /dev/zero put in the place of list.dat or QZ.ini
    // at the moment it has been looked at and is opened: no read waits for
    // the pipe or reads the device, and what it is is told.
    void aFileSwappedInAtTheOpenIsNeverRead_data()
    {
        QTest::addColumn<QString>("thing");
        QTest::addColumn<QString>("when");
        for (const char *thing : {"fifo", "zero"}) {
            for (const char *when : {"load", "save", "end", "settings"})
                QTest::addRow("%s, %s", thing, when) << QString::fromLatin1(thing) << QString::fromLatin1(when);
        }
    }
    void aFileSwappedInAtTheOpenIsNeverRead()
    {
        QFETCH(QString, thing);
        QFETCH(QString, when);
        // A read that waits or goes on without end ends the test instead.
        ::alarm(60);
        const auto disarm = qScopeGuard([] { ::alarm(0); });
        const QString words = thing == u"fifo" ? QStringLiteral("a named pipe") : QStringLiteral("/dev/zero");
        const QByteArray ready = QFile::encodeName(m_dir.path() + QStringLiteral("/ready"));
        if (thing == u"fifo")
            QVERIFY(::mkfifo(ready.constData(), 0600) == 0);
        else
            QVERIFY(::symlink("/dev/zero", ready.constData()) == 0);
        SwapInAtOpen swapIn(ready);

        if (when == u"settings") {
            const QString settings = m_dir.path() + QStringLiteral("/QZ.ini");
            writeAll(settings, " 7200 \r\n");
            swapIn.armed = true;
            const WholeFile::Contents read = WholeFile::read(settings, 64 * 1024, &swapIn);
            QVERIFY(swapIn.swapped);
            QCOMPARE(read.outcome, WholeFile::Contents::Outcome::NotAFile);
            QVERIFY2(read.problem.contains(words), qPrintable(read.problem));
            return;
        }
        writeAll(listPath(), kCatDog);
        RecordStore store(&swapIn);
        if (when == u"load") {
            swapIn.armed = true;
            const auto loaded = store.LoadRecords();
            QVERIFY(swapIn.swapped);
            QVERIFY(loaded.notAFile);
            QVERIFY2(loaded.problem.contains(words), qPrintable(loaded.problem));
            QCOMPARE(store.RecordCount(), qint16(0));
            return;
        }
        QVERIFY(!store.LoadRecords().damaged);
        QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed")));
        if (when == u"save") {
            // Another program's change, which the look before the save
            // opens to keep.
            writeAll(listPath() + QStringLiteral(".new"), " 1 \r\nfox\r\nRed\r\n");
            QVERIFY(::rename(QFile::encodeName(listPath() + QStringLiteral(".new")).constData(),
                             QFile::encodeName(listPath()).constData())
                    == 0);
            swapIn.armed = true;
            const auto saved = store.SaveRecords();
            QVERIFY(swapIn.swapped);
            QVERIFY(!saved.ok);
            QVERIFY2(saved.error.contains(words), qPrintable(saved.error));
            return;
        }
        QVERIFY(store.SaveRecords().ok);
        swapIn.armed = true;
        const RecordStore::EndResult end = store.keepOwnRecordsAtEnd();
        QVERIFY(swapIn.swapped);
        QVERIFY(end.needed);
        QVERIFY2(end.problem.contains(words), qPrintable(end.problem));
        QCOMPARE(readAll(end.keptAs), store.serialize());
    }

    // Killed after a save has swapped its file in and before it kept or
    // removed what came out: the next start keeps what came out, another
    // program's version, and says where; list.dat holds the save.
    void aKillBetweenSwapAndKeepLosesNothing()
    {
        writeAll(listPath(), kCatDog);
        QTemporaryDir atTheKill;
        QVERIFY(atTheKill.isValid());
        SnapshotAtSwap snapshot(m_dir.path(), atTheKill.path());
        {
            RecordStore store(&snapshot);
            QVERIFY(!store.LoadRecords().damaged);
            QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed")));
            QVERIFY(store.SaveRecords().ok);
            // Another program's version, which the next save swaps out.
            writeAll(listPath() + QStringLiteral(".new"), " 1 \r\nfox\r\nRed\r\n");
            QVERIFY(::rename(QFile::encodeName(listPath() + QStringLiteral(".new")).constData(),
                             QFile::encodeName(listPath()).constData())
                    == 0);
            QVERIFY(store.AppendRecord(QStringLiteral("gnu"), QStringLiteral("Gus")));
            snapshot.armed = true;
            QVERIFY(store.SaveRecords().ok);
            QVERIFY(snapshot.taken);
        }
        // A fresh start in the folder as the kill left it.
        Folders::setProgramFolderPathForTesting(atTheKill.path());
        const auto backHome = qScopeGuard([&] { Folders::setProgramFolderPathForTesting(m_dir.path()); });
        RecordStore next;
        const auto loaded = next.LoadRecords();
        QVERIFY(!loaded.damaged);
        QCOMPARE(next.RecordCount(), qint16(4));
        QCOMPARE(loaded.interruptedKeptAs.size(), 1);
        QVERIFY(WholeFile::keptCopyNames(QStringLiteral("list.dat"))
                    .match(QFileInfo(loaded.interruptedKeptAs.first()).fileName())
                    .hasMatch());
        QCOMPARE(readAll(loaded.interruptedKeptAs.first()), QByteArray(" 1 \r\nfox\r\nRed\r\n"));
        QCOMPARE(modeOf(loaded.interruptedKeptAs.first()), 0600);
        QCOMPARE(QDir(atTheKill.path()).entryList({QStringLiteral("*.brevlo-*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // What interrupted saves left at a swap name is a whole file; at the
    // start it is kept where it holds anything list.dat does not, put in
    // place where nothing stands at its file's name, and removed where it
    // holds what the file holds. Files that only look alike stay.
    void wholeFilesLeftBySwapsAreKept()
    {
        const QString d = m_dir.path() + u'/';
        const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
        writeAll(listPath(), kCatDog);
        writeAll(d + QStringLiteral("list.dat.brevlo-swap-Ab12Cd"), theirs);  // another program's
        writeAll(d + QStringLiteral("list.dat.brevlo-swap-Same12"), kCatDog);  // the same as list.dat
        const QString copy = QStringLiteral("list.dat.changed-20250101-120000");
        writeAll(d + copy + QStringLiteral(".brevlo-swap-Q1w2E3"), theirs);  // a copy not yet in place
        const QStringList others = {QStringLiteral("list.dat.brevlo-swap-Ab12C"),
                                    QStringLiteral("notes.brevlo-swap-Ab12Cd")};
        for (const QString &name : others)
            writeAll(d + name, theirs);

        RecordStore store;
        const auto loaded = store.LoadRecords();
        QCOMPARE(store.RecordCount(), qint16(2));
        QCOMPARE(loaded.interruptedKeptAs.size(), 1);
        QCOMPARE(readAll(loaded.interruptedKeptAs.first()), theirs);
        QCOMPARE(readAll(d + copy), theirs);
        QCOMPARE(readAll(listPath()), kCatDog);
        for (const QString &name : others)
            QVERIFY2(QFileInfo::exists(d + name), qPrintable(name));
        QCOMPARE(QDir(d).entryList({QStringLiteral("list.dat*.brevlo-swap-??????")}, QDir::Files | QDir::Hidden),
                 QStringList());

        // A first save interrupted before its file was in place: that file
        // is list.dat now.
        QVERIFY(QFile::remove(listPath()));
        writeAll(d + QStringLiteral("list.dat.brevlo-swap-New123"), theirs);
        RecordStore again;
        QVERIFY(again.LoadRecords().interruptedKeptAs.isEmpty());
        QCOMPARE(again.RecordCount(), qint16(1));
        QCOMPARE(readAll(listPath()), theirs);
    }

    // Where files cannot be swapped and another program replaces the file
    // at every step of the save, the save keeps two of its versions, names
    // them, and gives up: nothing that program wrote is lost, and the
    // folder does not fill with copies. Once it stops, the save goes
    // through and keeps the last one.
    void aFileReplacedAgainAndAgainKeepsAFewCopies()
    {
        writeAll(listPath(), kCatDog);
        ReplacedAtEveryWrite elsewhere(listPath());
        RecordStore store(&elsewhere);
        QVERIFY(!store.LoadRecords().damaged);
        QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed")));
        const auto saved = store.SaveRecords();
        QVERIFY(!saved.ok);
        QVERIFY2(saved.error.contains(QStringLiteral("keeps replacing")), qPrintable(saved.error));
        QCOMPARE(saved.changedKeptAs.size(), 2);
        QCOMPARE(changedCopies().size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(readAll(saved.changedKeptAs[i]), elsewhere.version(i + 1));
        QCOMPARE(readAll(listPath()), elsewhere.version(3));

        elsewhere.stop();
        const auto next = store.SaveRecords();
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.changedKeptAs.size(), 1);
        QCOMPARE(readAll(next.changedKeptAs.first()), elsewhere.version(3));
        QCOMPARE(readAll(listPath()), store.serialize());
    }

    // A first save that finds another program's change, and another one
    // made while it goes on, keeps both, and names both.
    void aSaveNamesEveryCopyItKept()
    {
        writeAll(listPath(), kCatDog);
        ReplacedAtEveryWrite elsewhere(listPath(), /*exchange=*/true, /*times=*/1);
        RecordStore store(&elsewhere);
        QVERIFY(!store.LoadRecords().damaged);
        writeAll(listPath() + QStringLiteral(".new"), " 1 \r\nfox\r\nRed\r\n");
        QVERIFY(::rename(QFile::encodeName(listPath() + QStringLiteral(".new")).constData(),
                         QFile::encodeName(listPath()).constData())
                == 0);
        QVERIFY(store.AppendRecord(QStringLiteral("eel"), QStringLiteral("Ed")));
        const auto saved = store.SaveRecords();
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QCOMPARE(saved.changedKeptAs.size(), 2);
        QCOMPARE(changedCopies().size(), 2);
        QCOMPARE(readAll(saved.changedKeptAs[0]), QByteArray(" 1 \r\nfox\r\nRed\r\n"));
        QCOMPARE(readAll(saved.changedKeptAs[1]), elsewhere.version(1));
        QCOMPARE(readAll(listPath()), store.serialize());
    }

    // Whether the file's metadata alone tells that it is as it was.
    void stampComparison_data()
    {
        QTest::addColumn<QString>("difference");
        QTest::addColumn<int>("verdict");
        QTest::newRow("the same, times settled") << QStringLiteral("none") << int(WholeFile::Verdict::Same);
        QTest::newRow("the same, times recent")
            << QStringLiteral("recent") << int(WholeFile::Verdict::CompareBytes);
        QTest::newRow("other device") << QStringLiteral("device") << int(WholeFile::Verdict::Changed);
        QTest::newRow("other inode") << QStringLiteral("inode") << int(WholeFile::Verdict::Changed);
        QTest::newRow("other size") << QStringLiteral("size") << int(WholeFile::Verdict::Changed);
        QTest::newRow("other modification time")
            << QStringLiteral("modified") << int(WholeFile::Verdict::Changed);
        QTest::newRow("other change time") << QStringLiteral("changed") << int(WholeFile::Verdict::Changed);
        QTest::newRow("now missing") << QStringLiteral("gone") << int(WholeFile::Verdict::Changed);
        QTest::newRow("was missing, now there") << QStringLiteral("new") << int(WholeFile::Verdict::Changed);
        QTest::newRow("missing both times") << QStringLiteral("never") << int(WholeFile::Verdict::Same);
    }
    void stampComparison()
    {
        QFETCH(QString, difference);
        QFETCH(int, verdict);
        WholeFile::Stamp then;
        then.known = then.exists = then.settled = true;
        then.device = 8;
        then.inode = 1234;
        then.size = 25;
        then.modifiedNs = 1'700'000'000'000'000'000;
        then.changedNs = then.modifiedNs + 5;
        WholeFile::Stamp now = then;
        now.settled = true;
        if (difference == u"recent")
            then.settled = false;
        else if (difference == u"device")
            now.device = 9;
        else if (difference == u"inode")
            now.inode = 1235;
        else if (difference == u"size")
            now.size = 26;
        else if (difference == u"modified")
            now.modifiedNs += 1;
        else if (difference == u"changed")
            now.changedNs += 1;
        else if (difference == u"gone")
            now = WholeFile::Stamp::missing();
        else if (difference == u"new")
            then = WholeFile::Stamp::missing();
        else if (difference == u"never")
            then = now = WholeFile::Stamp::missing();
        QCOMPARE(int(WholeFile::compare(then, now)), verdict);
    }

    // --- What interrupted saves leave behind ---------------------------

    // At the start, the temporary files of the program's own saves go (of
    // list.dat, where its link ends, and of the copies kept beside it), and
    // nothing else, whatever it is called.
    // A read begun early, on a thread of its own, loads what LoadRecords
    // loads by itself: the same records, the same report, the same copy
    // kept aside, the same leftovers removed. Until LoadRecords takes what
    // was read, the store stays as it was, however long ago the read ended.
    void earlyReadLoadsAsLoadRecordsDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");  // null: no file of that name
        QTest::addColumn<int>("thing");  // a Thing in the file's place, or -1
        QTest::newRow("good file") << kCatDog << -1;
        QTest::newRow("Windows-1252 and a lone CR") << QByteArray(" 1 \r\ncaf\xe9\r\nTom\rRex\r\n") << -1;
        QTest::newRow("empty file") << QByteArray("") << -1;
        QTest::newRow("ends early") << QByteArray(" 3 \r\ncat\r\nTom\r\ndog\r\n") << -1;
        QTest::newRow("more lines than counted") << QByteArray(" 1 \r\ncat\r\nTom\r\ndog\r\n") << -1;
        QTest::newRow("no count") << QByteArray("cat\r\nTom\r\n") << -1;
        QTest::newRow("no file") << QByteArray() << -1;
        QTest::newRow("a pipe") << QByteArray() << int(Thing::Fifo);
        QTest::newRow("a link to nothing") << QByteArray() << int(Thing::LinkToNothing);
    }
    void earlyReadLoadsAsLoadRecordsDoes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, thing);
        const QString leftover = m_dir.path() + QStringLiteral("/list.dat.brevlo-save-Ab12Cd");
        struct Loaded
        {
            RecordStore::LoadResult result;
            QStringList records;
            QByteArray kept;  // the copy kept aside
            QStringList copies;
        };
        const auto loadOnce = [&](bool early) {
            init();
            QDir().mkpath(m_dir.path() + QStringLiteral("/elsewhere"));
            writeAll(leftover, kCatDog);
            if (!bytes.isNull())
                writeAll(listPath(), bytes);
            if (thing >= 0)
                make(Thing(thing), listPath());
            Loaded out;
            RecordStore store;
            if (early) {
                store.startLoading();
                QTest::qWait(100);  // far longer than a read of a few bytes takes
                if (store.RecordCount() != 0 || store.slotCount() != 0 || store.generation() != 0)
                    out.records << QStringLiteral("<changed before LoadRecords>");
            }
            out.result = store.LoadRecords();
            out.records << QString::number(store.slotCount());
            for (int n = 1; n <= store.RecordCount(); ++n)
                out.records << store.HandleText(n) + u'|' + store.DataText(n) + u'|' + store.FoldedHandle(n);
            if (!out.result.keptAs.isEmpty())
                out.kept = readAll(out.result.keptAs);
            out.copies = damagedCopies(m_dir.path());
            if (QFileInfo::exists(leftover))
                out.records << QStringLiteral("<leftover stayed>");
            return out;
        };
        const Loaded direct = loadOnce(false);
        const Loaded early = loadOnce(true);
        QCOMPARE(early.records, direct.records);
        QCOMPARE(early.result.damaged, direct.result.damaged);
        QCOMPARE(early.result.notAFile, direct.result.notAFile);
        QCOMPARE(early.result.problem, direct.result.problem);
        QCOMPARE(early.result.keptAs.isEmpty(), direct.result.keptAs.isEmpty());
        QCOMPARE(early.kept, direct.kept);
        QCOMPARE(early.copies.size(), direct.copies.size());
        QVERIFY(!early.records.contains(QStringLiteral("<leftover stayed>")));
    }

    // The file as the early read found it is what a later save compares
    // with: another program's file put in its place meanwhile is kept.
    void earlyReadKnowsTheFileItRead()
    {
        writeAll(listPath(), kCatDog);
        RecordStore store;
        store.startLoading();
        QVERIFY(!store.LoadRecords().damaged);
        QCOMPARE(store.RecordCount(), qint16(2));

        const QByteArray theirs(" 1 \r\nfox\r\nRed\r\n");
        writeAll(listPath() + QStringLiteral(".new"), theirs);
        QVERIFY(QFile::remove(listPath()));
        QVERIFY(QFile::rename(listPath() + QStringLiteral(".new"), listPath()));
        store.AppendRecord(QStringLiteral("owl"), QStringLiteral("Hoo"));
        const auto saved = store.SaveRecords();
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QVERIFY(!saved.changedKeptAs.isEmpty());
        QCOMPARE(readAll(saved.changedKeptAs.value(0)), theirs);
        QCOMPARE(readAll(listPath()), QByteArray(" 3 \r\ncat\r\nTom\r\ndog\r\nRex\r\nowl\r\nHoo\r\n"));
    }

    void leftoversOfInterruptedSavesAreRemoved()
    {
        const QString d = m_dir.path() + u'/';
        QVERIFY(QDir(d).mkdir(QStringLiteral("elsewhere")));
        writeAll(d + QStringLiteral("elsewhere/records.dat"), kCatDog);
        QVERIFY(::symlink("elsewhere/records.dat", QFile::encodeName(listPath()).constData()) == 0);
        const QStringList removed = {
            QStringLiteral("list.dat.brevlo-save-Ab12Cd"),
            QStringLiteral("list.dat.brevlo-save-000000"),
            QStringLiteral("list.dat.damaged-20250101-120000.brevlo-save-x9Y8z7"),
            QStringLiteral("list.dat.changed-20250101-120000-2.brevlo-save-QQQQQQ"),
            QStringLiteral("elsewhere/records.dat.brevlo-save-Q1w2E3"),
        };
        const QStringList kept = {
            QStringLiteral("list.dat.backup"),
            QStringLiteral("list.dat.123456"),
            QStringLiteral("list.dat.brevlo-save-Ab12C"),
            QStringLiteral("list.dat.brevlo-save-Ab12Cd7"),
            QStringLiteral("list.dat.brevlo-save-Ab-2Cd"),
            QStringLiteral("list.dat.old.brevlo-save-Ab12Cd"),
            QStringLiteral("notes.brevlo-save-Ab12Cd"),
            QStringLiteral("list.dat.damaged-20250101-120000"),
            QStringLiteral("elsewhere/other.dat.brevlo-save-Q1w2E3"),
            QStringLiteral("elsewhere/list.dat.brevlo-save-Q1w2E3"),
        };
        for (const QString &name : removed + kept)
            writeAll(d + name, kCatDog);
        // Only files: a link or a folder of such a name stays too.
        QVERIFY(::symlink("elsewhere/records.dat",
                          QFile::encodeName(d + QStringLiteral("list.dat.brevlo-save-Lnk123")).constData())
                == 0);
        QVERIFY(QDir(d).mkdir(QStringLiteral("list.dat.brevlo-save-Dir123")));

        RecordStore store;
        QVERIFY(!store.LoadRecords().damaged);
        QCOMPARE(store.RecordCount(), qint16(2));
        for (const QString &name : removed)
            QVERIFY2(!QFileInfo::exists(d + name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFileInfo::exists(d + name), qPrintable(name));
        QVERIFY(QFileInfo(d + QStringLiteral("list.dat.brevlo-save-Lnk123")).isSymLink());
        QVERIFY(QFileInfo(d + QStringLiteral("list.dat.brevlo-save-Dir123")).isDir());
        QCOMPARE(readAll(d + QStringLiteral("elsewhere/records.dat")), kCatDog);
    }
    // A start folds the search columns after its window is drawn, from the
    // texts its early read left; they come out as a load folds them while
    // it reads, whatever the file holds, whether a thread folds them or
    // their first use does, and a search or a change may come at once.
    void columnsFoldedAfterTheReadAreTheSame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("when");
        const struct
        {
            const char *name;
            QByteArray bytes;
        } files[] = {
            {"letters beyond ASCII, empty texts, line breaks",
             QByteArray(" 5 \r\n\xc3\x84RGER\r\n\xc3\x89"
                        "cole\r\n\r\nno handle\r\n\xc4\xb0stanbul\r\nline\nbreak\r\n"
                        "lone\rcr\r\nX\r\nDOG\r\n\r\n")},
            {"Windows-1252 lines",
             QByteArray(" 3 \r\ncaf\xe9\r\nM\xdcLLER\r\nok\r\nfine\r\nna\xefve\r\n\xc3\xa9t\xe9\r\n")},
            {"fewer records than counted", QByteArray(" 4 \r\nOne\r\nTwo\r\nThree\r\n")},
            {"lines after the counted records", QByteArray(" 1 \r\nA\r\nB\r\nstray\r\n")},
            {"no count", QByteArray("cat\r\nTom\r\n")},
            {"no records", QByteArray(" 0 \r\n")},
            {"empty file", QByteArray()},
        };
        const char *whens[] = {"folded at first use", "folded on a thread, searched at once",
                               "folded on a thread, changed at once"};
        for (const auto &file : files)
            for (int when = 0; when < 3; ++when)
                QTest::addRow("%s, %s", file.name, whens[when]) << file.bytes << when;
    }

    void columnsFoldedAfterTheReadAreTheSame()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, when);
        writeAll(listPath(), bytes);
        RecordStore direct;
        const RecordStore::LoadResult directResult = direct.LoadRecords();
        RecordStore early;
        early.startLoading();
        const RecordStore::LoadResult earlyResult = early.LoadRecords();
        QCOMPARE(earlyResult.damaged, directResult.damaged);
        QCOMPARE(earlyResult.problem, directResult.problem);
        QCOMPARE(early.RecordCount(), direct.RecordCount());
        if (when > 0)
            early.startBuildingColumns();
        if (when == 2) {
            for (RecordStore *store : {&direct, &early}) {
                QVERIFY(store->AppendRecord(QStringLiteral("Neu"), QStringLiteral("\u00dcBER")));
                store->ReplaceRecord(1, QStringLiteral("FIRST"), QStringLiteral("\u00c9t\u00e9"));
                if (store->RecordCount() >= 2)
                    store->DeleteRecord(2);
            }
        }

        const RecordSearch directSearch(direct);
        const RecordSearch earlySearch(early);
        for (const QString &needle : {QStringLiteral("e"), QStringLiteral("\u00c9"), QStringLiteral("i"),
                                      QStringLiteral("\n"), QStringLiteral("\u00fc"), QStringLiteral("o")}) {
            for (const RecordSearch::Field field :
                 {RecordSearch::Field::Handle, RecordSearch::Field::Data, RecordSearch::Field::Both})
                QCOMPARE(earlySearch.find(needle, field), directSearch.find(needle, field));
        }

        const SearchColumns &want = direct.columns();
        const SearchColumns &got = early.columns();
        QCOMPARE(got.count(), int(direct.RecordCount()));
        QCOMPARE(QByteArrayView(got.bytes(), got.size()), QByteArrayView(want.bytes(), want.size()));
        for (int n = 1; n <= direct.RecordCount(); ++n) {
            QCOMPARE(got.handleBegin(n), want.handleBegin(n));
            QCOMPARE(got.dataBegin(n), want.dataBegin(n));
            QCOMPARE(got.recordEnd(n), want.recordEnd(n));
            QCOMPARE(early.FoldedHandle(n), direct.FoldedHandle(n));
            QCOMPARE(early.FoldedData(n), direct.FoldedData(n));
        }
    }

    // Without its columns the read keeps what it read: the same texts and
    // the same verdict on the file, fold or not.
    void parseWithoutColumnsReadsTheSame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8 and CR") << QByteArray(" 2 \r\n\xc3\xa4h\r\nlone\rcr\r\n\xef\xbb\xbfx\r\ny");
        QTest::newRow("overlong and surrogate")
            << QByteArray(" 2 \r\n\xc0\xaf\r\n\xed\xa0\x80\r\n\xf4\x90\x80\x80\r\nok");
        QTest::newRow("cut sequence at the end") << QByteArray(" 1 \r\nok\r\n\xe2\x82");
        QTest::newRow("LF lines only") << QByteArray(" 2\nA\nB\nC\nD\n");
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf 1 \r\nA\r\nB\r\n");
        QTest::newRow("too large a count") << QByteArray(" 40000 \r\nA\r\nB\r\n");
    }

    void parseWithoutColumnsReadsTheSame()
    {
        QFETCH(QByteArray, bytes);
        const RecordFile::Parsed now = RecordFile::parse(bytes, RecordFile::Columns::Now);
        const RecordFile::Parsed later = RecordFile::parse(bytes, RecordFile::Columns::Later);
        QVERIFY(now.columnsBuilt);
        QCOMPARE(later.columnsBuilt, later.count == 0);
        QCOMPARE(later.count, now.count);
        QCOMPARE(later.damaged, now.damaged);
        QCOMPARE(later.problem, now.problem);
        QCOMPARE(later.texts.slotCount(), now.texts.slotCount());
        for (int n = 1; n <= now.count; ++n) {
            QCOMPARE(later.texts.handle(n), now.texts.handle(n));
            QCOMPARE(later.texts.data(n), now.texts.data(n));
        }
        QCOMPARE(later.columns.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
