// The record store and its file: the bytes on disk, what reads back, and
// what happens to a file that does not read back whole.
#include "platform/Folders.h"
#include "store/RecordFile.h"
#include "store/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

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

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        Folders::setProgramFolderPathForTesting(m_dir.path());
        QDir dir(m_dir.path());
        for (const QString &name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            QFileInfo fi(dir.filePath(name));
            if (fi.isDir()) {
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
        QTest::newRow("blanks at both ends") << QStringLiteral("  a ") << QStringLiteral(" b  ")
                                             << QByteArray(" 1 \r\n  a \r\n b  \r\n");
        QTest::newRow("quotes and commas") << QStringLiteral("\"x\", y") << QStringLiteral("1,2,\"3\"")
                                           << QByteArray(" 1 \r\n\"x\", y\r\n1,2,\"3\"\r\n");
        QTest::newRow("only blanks") << QStringLiteral("   ") << QStringLiteral(" ")
                                     << QByteArray(" 1 \r\n   \r\n \r\n");
        QTest::newRow("empty texts") << QString() << QString() << QByteArray(" 1 \r\n\r\n\r\n");
        QTest::newRow("line break kept as LF") << QStringLiteral("h") << QStringLiteral("one\ntwo\n")
                                               << QByteArray(" 1 \r\nh\r\none\ntwo\n\r\n");
        QTest::newRow("non-ASCII in UTF-8") << QStringLiteral("Ärger") << QStringLiteral("école €")
                                            << QByteArray(" 1 \r\n\xC3\x84rger\r\n\xC3\xA9" "cole \xE2\x82\xAC\r\n");
        QTest::newRow("looks like a count") << QStringLiteral(" 5 ") << QStringLiteral("7")
                                            << QByteArray(" 1 \r\n 5 \r\n7\r\n");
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
        QTest::newRow("more lines than counted")
            << QByteArray(" 1 \r\ncat\r\nTom\r\ndog\r\nRex\r\n") << QStringList{"cat", "Tom"};
        QTest::newRow("LF line ends")
            << QByteArray(" 2 \ncat\nTom\ndog\nRex\n") << QStringList{"cat", "Tom", "dog", "Rex"};
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xEF\xBB\xBF 1 \r\n\xC3\xA9t\xC3\xA9\r\nsummer\r\n") << QStringList{"été", "summer"};
        QTest::newRow("Windows-1252")
            << QByteArray(" 1 \r\n\xC4rger\r\n\x80 5 \x93ok\x94\r\n") << QStringList{"Ärger", "€ 5 “ok”"};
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

        // A second damaged load keeps a second copy, never overwriting the first.
        RecordStore again;
        again.LoadRecords();
        QCOMPARE(damagedCopies(m_dir.path()).size(), 2);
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
        QTest::newRow("smaller than a write buffer") << 10;
        QTest::newRow("larger than a write buffer") << 500;
    }
    void saveIntoAFullFilesystemKeepsTheOldFile()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small filesystem needs root");
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint.path()})
            != 0)
            QSKIP("this machine does not allow mounting a tmpfs");
        // Unmounted however the test ends.
        const auto unmount = qScopeGuard([&] {
            Folders::setProgramFolderPathForTesting(m_dir.path());
            QProcess::execute(QStringLiteral("umount"), {mountPoint.path()});
        });
        Folders::setProgramFolderPathForTesting(mountPoint.path());
        const QString path = mountPoint.path() + QStringLiteral("/list.dat");
        writeAll(path, kCatDog);

        // Fill the disk to a few bytes short of full, so that even a small
        // save only fails when its last bytes reach the disk.
        {
            QFile filler(mountPoint.path() + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(512, 'f');
            while (filler.write(block) == block.size()) {
            }
        }

        QFETCH(int, records);
        RecordStore store;
        store.LoadRecords();
        for (int i = 0; i < records; ++i)
            store.AppendRecord(QStringLiteral("h%1").arg(i), QString(200, u'x'));
        const auto saved = store.SaveRecords();
        const QByteArray after = readAll(path);

        QVERIFY(!saved.ok);
        QVERIFY(!saved.error.isEmpty());
        QCOMPARE(after, kCatDog);
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
