// The store's texts and their copies: a copy, as a list holds it, keeps the
// texts it was taken with through every later change of the store, also
// where the changes cross the chunks the slot table is kept in, and the
// store reads what it was last given.
#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "store/RecordTexts.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <utility>
#include <vector>

namespace {
constexpr int kChunk = RecordTexts::kChunkSlots;

using Record = std::pair<QString, QString>;

// Records 1 to count of texts, as the store would list them.
std::vector<Record> recordsOf(const RecordTexts &texts, int count)
{
    std::vector<Record> out;
    for (int n = 1; n <= count; ++n)
        out.emplace_back(texts.handle(n), texts.data(n));
    return out;
}

// A table of count slots whose texts say where they were put: slot n holds
// "h<n>" and "d<n>", slot 0 stays empty.
RecordTexts numberedSlots(int count)
{
    RecordTexts texts;
    texts.resizeSlots(count);
    QByteArray block;
    std::vector<qsizetype> starts;
    for (int n = 1; n < count; ++n) {
        starts.push_back(block.size());
        block += "h" + QByteArray::number(n) + "d" + QByteArray::number(n);
    }
    texts.keep(block);
    for (int n = 1; n < count; ++n) {
        const qsizetype at = starts[size_t(n - 1)];
        const qsizetype handleSize = 1 + QByteArray::number(n).size();
        texts.setHandle(n, QByteArrayView(block.constData() + at, handleSize));
        texts.setData(n, QByteArrayView(block.constData() + at + handleSize, handleSize));
    }
    return texts;
}

// What numberedSlots puts in slot n, or empty texts for slot 0.
Record numbered(int n)
{
    if (n == 0)
        return {};
    return {QStringLiteral("h%1").arg(n), QStringLiteral("d%1").arg(n)};
}

std::vector<Record> slotsOf(const RecordTexts &texts)
{
    std::vector<Record> out;
    for (int n = 0; n < texts.slotCount(); ++n)
        out.emplace_back(texts.handle(n), texts.data(n));
    return out;
}

std::vector<Record> numberedUpTo(int count)
{
    std::vector<Record> out;
    for (int n = 0; n < count; ++n)
        out.push_back(numbered(n));
    return out;
}
}

class TestRecordTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;  // no list.dat: nothing is loaded or saved here

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
    }

    // Appends, replaces and deletes anywhere in the store, a copy of its
    // texts taken now and then; at the end every copy still reads what the
    // store held when it was taken, and the store what it was given.
    void copiesKeepTheirTexts_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("changes");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("a few records") << 3 << 60 << 1u;
        QTest::newRow("the first chunk full") << kChunk - 1 << 200 << 2u;
        QTest::newRow("one slot into the second chunk") << kChunk << 200 << 3u;
        QTest::newRow("several chunks") << 3 * kChunk + 100 << 400 << 4u;
    }
    void copiesKeepTheirTexts()
    {
        QFETCH(int, records);
        QFETCH(int, changes);
        QFETCH(quint32, seed);
        QRandomGenerator rng(seed);

        RecordStore store;
        std::vector<Record> expected;
        const auto append = [&] {
            const int k = int(expected.size()) + 1;
            const Record r{QStringLiteral("handle %1/%2").arg(k).arg(rng.generate() % 1000),
                           QStringLiteral("data %1").arg(rng.generate())};
            QVERIFY(store.AppendRecord(r.first, r.second));
            expected.push_back(r);
        };
        for (int i = 0; i < records; ++i)
            append();

        // A record near the edge of a chunk, often: changes there cross
        // from one chunk into the next.
        const auto pick = [&] {
            const int count = int(expected.size());
            if (rng.bounded(3) == 0) {
                const int edge = int(rng.bounded(count / kChunk + 1)) * kChunk + int(rng.bounded(3)) - 1;
                if (edge >= 1 && edge <= count)
                    return edge;
            }
            return 1 + int(rng.bounded(count));
        };

        struct Copy
        {
            RecordTexts texts;
            std::vector<Record> records;
        };
        std::vector<Copy> copies;
        copies.push_back({store.texts(), expected});
        for (int i = 0; i < changes; ++i) {
            const int what = expected.empty() ? 0 : int(rng.bounded(3));
            if (what == 0 && int(expected.size()) < RecordStore::MaxRecords) {
                append();
            } else if (what == 1) {
                const int n = pick();
                const Record r{QStringLiteral("replaced %1").arg(i),
                               QStringLiteral("now %1").arg(rng.generate())};
                store.ReplaceRecord(qint16(n), r.first, r.second);
                expected[size_t(n - 1)] = r;
            } else if (!expected.empty()) {
                const int n = pick();
                store.DeleteRecord(qint16(n));
                expected.erase(expected.begin() + (n - 1));
            }
            if (rng.bounded(4) == 0)
                copies.push_back({store.texts(), expected});
        }

        QCOMPARE(int(store.RecordCount()), int(expected.size()));
        QVERIFY(recordsOf(store.texts(), store.RecordCount()) == expected);
        for (const Copy &copy : copies)
            QVERIFY(recordsOf(copy.texts, int(copy.records.size())) == copy.records);
    }

    // Slots above the one taken away move down by one, the last of them
    // keeps its texts, and those beyond it are left alone; a copy taken
    // before sees none of it.
    void removeSlotMovesTheRestDown_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("last");
        QTest::newRow("the first record of one chunk") << 10 << 1 << 9;
        QTest::newRow("the last record") << 10 << 9 << 9;
        QTest::newRow("the first record of three chunks") << 2 * kChunk + 40 << 1 << 2 * kChunk + 39;
        QTest::newRow("the last slot of a chunk") << 2 * kChunk + 40 << kChunk - 1 << 2 * kChunk + 39;
        QTest::newRow("the first slot of a chunk") << 2 * kChunk + 40 << kChunk << 2 * kChunk + 39;
        QTest::newRow("last is the first slot of a chunk") << 2 * kChunk + 40 << 5 << 2 * kChunk;
        QTest::newRow("last is the last slot of a chunk") << 2 * kChunk + 40 << 5 << 2 * kChunk - 1;
        QTest::newRow("slots beyond last") << 2 * kChunk + 40 << kChunk - 3 << kChunk + 2;
    }
    void removeSlotMovesTheRestDown()
    {
        QFETCH(int, size);
        QFETCH(int, n);
        QFETCH(int, last);
        RecordTexts texts = numberedSlots(size);
        const RecordTexts before = texts;
        texts.removeSlot(n, last);

        std::vector<Record> expected = numberedUpTo(size);
        expected.erase(expected.begin() + n);
        expected.insert(expected.begin() + last, numbered(last));
        QCOMPARE(int(texts.slotCount()), size);
        QVERIFY(slotsOf(texts) == expected);
        QVERIFY(slotsOf(before) == numberedUpTo(size));
    }

    // A table that shrinks and grows again has empty slots where it grew,
    // also inside a chunk that held texts; a copy keeps them.
    void slotsThatComeBackAreEmpty_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("shrinkTo");
        QTest::addColumn<int>("growTo");
        QTest::newRow("within one chunk") << 100 << 40 << 60;
        QTest::newRow("back to where it was") << 3 * kChunk << 5 << 3 * kChunk;
        QTest::newRow("to the end of a chunk") << 3 * kChunk << kChunk + 7 << 2 * kChunk;
        QTest::newRow("from the end of a chunk") << 3 * kChunk << kChunk << 2 * kChunk + 3;
        QTest::newRow("beyond where it was") << kChunk + 10 << kChunk - 2 << 2 * kChunk + 5;
        QTest::newRow("to nothing") << kChunk + 10 << 0 << kChunk + 10;
    }
    void slotsThatComeBackAreEmpty()
    {
        QFETCH(int, size);
        QFETCH(int, shrinkTo);
        QFETCH(int, growTo);
        RecordTexts texts = numberedSlots(size);
        const RecordTexts before = texts;
        texts.resizeSlots(shrinkTo);
        QCOMPARE(int(texts.slotCount()), shrinkTo);
        texts.resizeSlots(growTo);

        std::vector<Record> expected = numberedUpTo(shrinkTo);
        expected.resize(size_t(growTo));
        QCOMPARE(int(texts.slotCount()), growTo);
        QVERIFY(slotsOf(texts) == expected);
        QVERIFY(slotsOf(before) == numberedUpTo(size));
    }

    // Whether a copy's slots are still the store's: only records added at
    // the end leave them so. A change anywhere in them, in any chunk, at
    // a chunk's edges, or undone by another change, is told as a change,
    // as is a record given again with the very same texts.
    void sameSlotsTellsAppendsFromChanges_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("same");
        const QString append = QStringLiteral("append"), replace = QStringLiteral("replace"),
                      again = QStringLiteral("the same texts again"),
                      remove = QStringLiteral("delete and append");
        QTest::newRow("nothing") << 5 << QString() << 0 << true;
        QTest::newRow("an append") << 5 << append << 0 << true;
        QTest::newRow("an append into a new chunk") << kChunk - 1 << append << 0 << true;
        QTest::newRow("appends over several chunks") << 3 * kChunk + 7 << append << 0 << true;
        QTest::newRow("the first record replaced") << 5 << replace << 1 << false;
        QTest::newRow("the last record replaced") << 3 * kChunk + 7 << replace << 3 * kChunk + 7 << false;
        QTest::newRow("the last of a chunk replaced") << 3 * kChunk + 7 << replace << kChunk - 1 << false;
        QTest::newRow("the first of a chunk replaced") << 3 * kChunk + 7 << replace << 2 * kChunk << false;
        QTest::newRow("the same texts given again") << 5 << again << 3 << false;
        QTest::newRow("the last deleted, one appended") << 5 << remove << 5 << false;
        QTest::newRow("a middle one deleted, one appended") << 2 * kChunk << remove << kChunk + 1 << false;
    }
    void sameSlotsTellsAppendsFromChanges()
    {
        QFETCH(int, records);
        QFETCH(QString, change);
        QFETCH(int, n);
        QFETCH(bool, same);
        RecordStore store;
        for (int k = 1; k <= records; ++k)
            QVERIFY(store.AppendRecord(QStringLiteral("h%1").arg(k), QStringLiteral("d%1").arg(k)));
        const RecordTexts before = store.texts();
        const qsizetype listed = records + 1;  // slot 0 and records 1 to records

        if (change == QStringLiteral("append")) {
            for (int k = 0; k < kChunk + 3; ++k)
                QVERIFY(store.AppendRecord(QStringLiteral("new"), QStringLiteral("record")));
        } else if (change == QStringLiteral("replace")) {
            store.ReplaceRecord(qint16(n), QStringLiteral("other"), QStringLiteral("texts"));
        } else if (change == QStringLiteral("the same texts again")) {
            store.ReplaceRecord(qint16(n), store.HandleText(qint16(n)), store.DataText(qint16(n)));
        } else if (change == QStringLiteral("delete and append")) {
            const QString handle = store.HandleText(qint16(records)), data = store.DataText(qint16(records));
            store.DeleteRecord(qint16(n));
            QVERIFY(store.AppendRecord(handle, data));
        }
        QCOMPARE(store.texts().sameSlots(before, listed), same);
        QCOMPARE(before.sameSlots(store.texts(), listed), same);
        // Beyond the end of either table nothing is the same.
        QVERIFY(!store.texts().sameSlots(before, before.slotCount() + 1));
        QVERIFY(store.texts().sameSlots(store.texts(), store.texts().slotCount()));
        QVERIFY(!store.texts().sameSlots(store.texts(), store.texts().slotCount() + 1));
    }

    // A copy holds the blocks its texts lie in: it reads them after the
    // store that made them is gone.
    void aCopyOutlivesTheStore()
    {
        std::optional<RecordTexts> copy;
        std::vector<Record> expected;
        {
            RecordStore store;
            for (int k = 1; k <= kChunk + 5; ++k) {
                expected.emplace_back(QStringLiteral("h%1").arg(k), QStringLiteral("d%1 \u00e9").arg(k));
                QVERIFY(store.AppendRecord(expected.back().first, expected.back().second));
            }
            copy = store.texts();
            store.ReplaceRecord(3, QStringLiteral("x"), QStringLiteral("y"));
        }
        QVERIFY(recordsOf(*copy, int(expected.size())) == expected);
    }
};

QTEST_MAIN(TestRecordTexts)
#include "tst_recordtexts.moc"
