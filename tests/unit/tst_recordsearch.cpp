// The search over the record store and the result-line lookup, without a
// window.
#include "store/RecordSearch.h"
#include "store/RecordStore.h"
#include "store/ResultLine.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// Records given as handle, data, handle, data, ...
void fill(RecordStore &store, const QStringList &pairs)
{
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        QVERIFY(store.AppendRecord(pairs.at(i), pairs.at(i + 1)));
}

QList<int> numbers(const QList<qint16> &found)
{
    return QList<int>(found.begin(), found.end());
}

using Field = RecordSearch::Field;
}

Q_DECLARE_METATYPE(RecordSearch::Field)

class TestRecordSearch : public QObject
{
    Q_OBJECT

private slots:
    void find_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<Field>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");

        const QStringList abc{"Anna", "x", "Bank", "y", "cat", "z"};
        QTest::newRow("handles, in store order") << abc << Field::Handle << "an" << QList<int>{1, 2};
        QTest::newRow("text only in handles, data") << abc << Field::Data << "an" << QList<int>{};
        QTest::newRow("upper-case search text") << abc << Field::Handle << "AN" << QList<int>{1, 2};
        QTest::newRow("empty text") << abc << Field::Both << "" << QList<int>{};
        QTest::newRow("empty store") << QStringList{} << Field::Both << "a" << QList<int>{};

        const QStringList both{"banana", "banana", "x", "Ban", "BAN", "x", "q", "q"};
        QTest::newRow("both, each record once") << both << Field::Both << "ban" << QList<int>{1, 2, 3};
        QTest::newRow("data only") << both << Field::Data << "ban" << QList<int>{1, 2};

        const QStringList blanks{"a b", "x", "ab", "c d", "ab", "cd"};
        QTest::newRow("blank, handles") << blanks << Field::Handle << " " << QList<int>{1};
        QTest::newRow("blank, data") << blanks << Field::Data << " " << QList<int>{2};
        QTest::newRow("blank, both") << blanks << Field::Both << " " << QList<int>{1, 2};
        QTest::newRow("trailing blank kept") << blanks << Field::Handle << "a " << QList<int>{1};

        QTest::newRow("umlaut") << QStringList{"ÄRGER", "x", "arg", "y"} << Field::Handle << "är" << QList<int>{1};
        QTest::newRow("accent") << QStringList{"x", "école", "y", "ecole"} << Field::Data << "É" << QList<int>{1};
        QTest::newRow("Greek") << QStringList{"ΣΟΦΊΑ", "x"} << Field::Handle << "σοφ" << QList<int>{1};
        const QStringList dotted{"İstanbul", "x", "istanbul", "y", "Izmir", "z"};
        QTest::newRow("dotted capital I, small search") << dotted << Field::Handle << "ist" << QList<int>{1, 2};
        QTest::newRow("dotted capital I, capital search") << dotted << Field::Handle << "İST" << QList<int>{1, 2};

        const QStringList split{"ab", "cd", "ef", "gh"};
        QTest::newRow("not across handle and data") << split << Field::Both << "bc" << QList<int>{};
        QTest::newRow("not across two handles") << split << Field::Handle << "be" << QList<int>{};
        QTest::newRow("not across two data") << split << Field::Data << "dg" << QList<int>{};
        QTest::newRow("whole text") << split << Field::Data << "GH" << QList<int>{2};
        QTest::newRow("longer than every text") << split << Field::Both << "abc" << QList<int>{};
        QTest::newRow("empty texts from the file") << QStringList{"", "", "a", ""} << Field::Both << "a"
                                                   << QList<int>{2};

        const QString lng = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
        QTest::newRow("long text over many blocks")
            << QStringList{"x", "y", lng, "z", "q", lng.right(5)} << Field::Both << "MNOPQRSTUVWXYZABCDEFG"
            << QList<int>{2};
        QTest::newRow("at the very end") << QStringList{"x", "y", "q", lng} << Field::Data << "hij"
                                         << QList<int>{2};
        QTest::newRow("one letter everywhere")
            << QStringList{"e", "e", "be", "E", "xe", "ee", "no", "no", "Eel", "y"} << Field::Both << "e"
            << QList<int>{1, 2, 3, 5};

        // A search text that holds the character which ends each text in the
        // scan buffers still finds it inside a text, and never across two.
        const QChar sep(0xFFFF);
        QTest::newRow("odd character inside a text")
            << QStringList{QString(u'a') + sep + u'b', "x", "a", "b"} << Field::Handle << QString(sep) + u'b'
            << QList<int>{1};
        QTest::newRow("odd character never across")
            << QStringList{"a", "b", "c", "d"} << Field::Both << QString(u'a') + sep << QList<int>{};
    }
    void find()
    {
        QFETCH(QStringList, records);
        QFETCH(Field, field);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        RecordStore store;
        fill(store, records);
        RecordSearch search(store);
        QCOMPARE(numbers(search.find(text, field)), expected);
    }

    // Many records and search texts over a small alphabet, so that texts
    // overlap, repeat and end in every position of the scan's blocks; the
    // answer must be what a plain case-insensitive test of each text gives.
    void findAgreesWithPlainTest()
    {
        const QString alphabet = QStringLiteral("aAbBéÉ ");
        QRandomGenerator rng(20240611);
        const auto randomText = [&](int maxLength) {
            QString s;
            const int length = int(rng.bounded(maxLength + 1));
            for (int i = 0; i < length; ++i)
                s += alphabet.at(int(rng.bounded(int(alphabet.size()))));
            return s;
        };
        RecordStore store;
        for (int i = 0; i < 1500; ++i)
            QVERIFY(store.AppendRecord(randomText(30), randomText(60)));
        RecordSearch search(store);

        for (int round = 0; round < 300; ++round) {
            QString needle = randomText(6);
            if (needle.isEmpty())
                needle = QStringLiteral("b");
            const Field field = Field(round % 3);
            QList<int> expected;
            for (int n = 1; n <= store.RecordCount(); ++n) {
                const bool inHandle = store.HandleText(n).contains(needle, Qt::CaseInsensitive);
                const bool inData = store.DataText(n).contains(needle, Qt::CaseInsensitive);
                if ((field == Field::Handle && inHandle) || (field == Field::Data && inData)
                    || (field == Field::Both && (inHandle || inData)))
                    expected.append(n);
            }
            QCOMPARE(numbers(search.find(needle, field)), expected);
        }
    }

    // The scan buffers follow every change of the store.
    void findFollowsChanges()
    {
        RecordStore store;
        fill(store, {"one", "1", "two", "2", "three", "3"});
        RecordSearch search(store);
        QCOMPARE(numbers(search.find("t", Field::Handle)), (QList<int>{2, 3}));

        QVERIFY(store.AppendRecord("ten", "10"));
        QCOMPARE(numbers(search.find("t", Field::Handle)), (QList<int>{2, 3, 4}));

        store.ReplaceRecord(1, "toe", "1");
        QCOMPARE(numbers(search.find("t", Field::Handle)), (QList<int>{1, 2, 3, 4}));

        store.DeleteRecord(2);
        QCOMPARE(numbers(search.find("t", Field::Handle)), (QList<int>{1, 2, 3}));
        QCOMPARE(numbers(search.find("two", Field::Handle)), QList<int>{});

        // The copy of the last record left above the count is never found.
        store.DeleteRecord(3);
        QCOMPARE(numbers(search.find("ten", Field::Handle)), QList<int>{});
    }

    void findResultLine_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("expected");

        const QStringList abc{"Anna", "x", "Bank", "12 34", "cat", "z"};
        QTest::newRow("exact") << abc << "Bank: 12 34" << 2;
        QTest::newRow("other case") << abc << "BANK: 12 34" << 2;
        QTest::newRow("none") << abc << "Bank: 12 3" << 0;
        QTest::newRow("colon without blank") << abc << "Bank:12 34" << 0;
        QTest::newRow("handle alone") << abc << "Bank" << 0;
        QTest::newRow("empty store") << QStringList{} << "a: b" << 0;
        QTest::newRow("first of lines differing in case")
            << QStringList{"x", "y", "anna", "Data", "ANNA", "DATA"} << "ANNA: DATA" << 2;
        QTest::newRow("first of two with the same line")
            << QStringList{"a: b", "c", "a", "b: c"} << "a: b: c" << 1;
        QTest::newRow("same line, other order")
            << QStringList{"a", "b: c", "a: b", "c"} << "a: b: c" << 1;
        QTest::newRow("non-ASCII letters") << QStringList{"Ärger", "über"} << "ärger: ÜBER" << 1;
        QTest::newRow("empty texts") << QStringList{"a", "", "", ""} << ": " << 2;
    }
    void findResultLine()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, line);
        QFETCH(int, expected);
        RecordStore store;
        fill(store, records);
        RecordSearch search(store);
        QCOMPARE(int(search.findResultLine(line)), expected);
    }

    void findResultLineAfterDelete()
    {
        RecordStore store;
        fill(store, {"a", "1", "b", "2"});
        RecordSearch search(store);
        const QString gone = resultLine(store.HandleText(2), store.DataText(2));
        store.DeleteRecord(2);
        QCOMPARE(int(search.findResultLine(gone)), 0);
        QCOMPARE(int(search.findResultLine(QStringLiteral("a: 1"))), 1);
    }
};

QTEST_GUILESS_MAIN(TestRecordSearch)
#include "tst_recordsearch.moc"
