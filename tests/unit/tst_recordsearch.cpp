// The search over the record store and the result-line lookup, without a
// window.
#include "store/CaseFold.h"
#include "store/Kernels.h"
#include "store/RecordSearch.h"
#include "store/RecordStore.h"
#include "store/ResultLine.h"
#include "store/SearchColumns.h"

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

QByteArray foldedUtf8(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out(foldedSizeBound(utf8.size()), Qt::Uninitialized);
    out.truncate(foldUtf8(utf8, out.data()) - out.constData());
    return out;
}

// Random texts of a length up to a bound, from a few letters that fold
// (in two cases, one outside ASCII) and a blank.
class RandomTexts
{
public:
    explicit RandomTexts(quint32 seed)
        : rng(seed)
    {
    }

    QString operator()(int maxLength)
    {
        static const QString alphabet = QStringLiteral("aAbBéÉ ");
        QString s;
        const int length = int(rng.bounded(maxLength + 1));
        for (int i = 0; i < length; ++i)
            s += alphabet.at(int(rng.bounded(int(alphabet.size()))));
        return s;
    }

    QRandomGenerator rng;
};

// The records whose field holds needle, by the plain test of each text.
QList<int> plainFind(const RecordStore &store, const QString &needle, Field field)
{
    QList<int> expected;
    for (int n = 1; n <= store.RecordCount(); ++n) {
        const bool inHandle = store.HandleText(n).contains(needle, Qt::CaseInsensitive);
        const bool inData = store.DataText(n).contains(needle, Qt::CaseInsensitive);
        if ((field != Field::Data && inHandle) || (field != Field::Handle && inData))
            expected.append(n);
    }
    return expected;
}

// The columns as a rebuild from the store's texts makes them.
void compareWithRebuild(const RecordStore &store)
{
    SearchColumns fresh;
    fresh.build(store.texts(), store.RecordCount());
    const SearchColumns &kept = store.columns();
    QCOMPARE(kept.count(), int(store.RecordCount()));
    QCOMPARE(kept.size(), fresh.size());
    QCOMPARE(QByteArrayView(kept.bytes(), kept.size()), QByteArrayView(fresh.bytes(), fresh.size()));
    for (int n = 1; n <= store.RecordCount(); ++n) {
        QCOMPARE(kept.handleBegin(n), fresh.handleBegin(n));
        QCOMPARE(kept.dataBegin(n), fresh.dataBegin(n));
        QCOMPARE(kept.foldedHandle(n), QByteArrayView(foldedUtf8(store.HandleText(n))));
        QCOMPARE(kept.foldedData(n), QByteArrayView(foldedUtf8(store.DataText(n))));
    }
}
}

Q_DECLARE_METATYPE(RecordSearch::Field)

namespace {
QList<qint16> search(const RecordStore &store, const char *text)
{
    return RecordSearch(store).find(QString::fromUtf8(text), Field::Both);
}
}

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

        QTest::newRow("umlaut") << QStringList{"ÄRGER", "x", "arg", "y"} << Field::Handle << "är"
                                << QList<int>{1};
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
        QTest::newRow("empty texts from the file")
            << QStringList{"", "", "a", ""} << Field::Both << "a" << QList<int>{2};

        const QString lng = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
        QTest::newRow("long text over many blocks") << QStringList{"x", "y", lng, "z", "q", lng.right(5)}
                                                    << Field::Both << "MNOPQRSTUVWXYZABCDEFG" << QList<int>{2};
        QTest::newRow("at the very end")
            << QStringList{"x", "y", "q", lng} << Field::Data << "hij" << QList<int>{2};
        QTest::newRow("one letter everywhere")
            << QStringList{"e", "e", "be", "E", "xe", "ee", "no", "no", "Eel", "y"} << Field::Both << "e"
            << QList<int>{1, 2, 3, 5};

        // A search text that holds the character which ends each text in the
        // scan buffers still finds it inside a text, and never across two.
        const QChar sep(0xFFFF);
        QTest::newRow("odd character inside a text") << QStringList{QString(u'a') + sep + u'b', "x", "a", "b"}
                                                     << Field::Handle << QString(sep) + u'b' << QList<int>{1};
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

    // The kernel that the environment asks for is the one in use: CTest
    // runs these tests once as the program runs and once more with
    // BREVLO_KERNELS=plain, so that the kernel of other processors than
    // x86 is checked here too.
    void kernelAsAskedFor()
    {
        const bool plainAskedFor = qEnvironmentVariable("BREVLO_KERNELS") == QLatin1String("plain");
#if defined(__SSE2__)
        QCOMPARE(Kernels::inUse(), plainAskedFor ? Kernels::Kind::Plain : Kernels::Kind::Sse2);
#else
        Q_UNUSED(plainAskedFor);
        QCOMPARE(Kernels::inUse(), Kernels::Kind::Plain);
#endif
        qInfo("the search and the folding run on the %s kernel", Kernels::name(Kernels::inUse()));
    }

    // Many records and search texts over a small alphabet, so that texts
    // overlap, repeat and end in every position of the scan's blocks; the
    // answer must be what a plain case-insensitive test of each text
    // gives, over short records and over long ones, whose scan jumps to a
    // record's end once the record is found.
    void findAgreesWithPlainTest_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("longest");  // characters of a record's data
        QTest::newRow("short records") << 1500 << 60;
        QTest::newRow("long records") << 200 << 2500;
    }

    void findAgreesWithPlainTest()
    {
        QFETCH(int, records);
        QFETCH(int, longest);
        RandomTexts randomText(20240611);
        RecordStore store;
        for (int i = 0; i < records; ++i)
            QVERIFY(store.AppendRecord(randomText(30), randomText(longest)));
        RecordSearch search(store);

        for (int round = 0; round < 300; ++round) {
            QString needle = randomText(6);
            if (needle.isEmpty())
                needle = QStringLiteral("b");
            const Field field = Field(round % 3);
            const QList<int> expected = plainFind(store, needle, field);
            QCOMPARE(numbers(search.find(needle, field)), expected);
            // Typed on from a shorter text, among that text's records.
            for (qsizetype cut = 1; cut < needle.size(); ++cut) {
                const QString shorter = needle.left(cut);
                const QList<qint16> before = search.find(shorter, field);
                QCOMPARE(numbers(search.findWithin(before, shorter, needle, field)), expected);
            }
        }
    }

    // Needles of every kind (one byte, two, three, longer than a block) at
    // every place of the scan's 64-byte blocks: at a text's start and end,
    // in texts that cross several blocks, beside empty handles and data,
    // among records so small that a block holds 32 of them, and at the
    // very end of the columns. Each field, and the narrowing from the
    // needle's first letters give what a plain test gives.
    void findAtEveryPlaceOfTheBlocks_data()
    {
        QTest::addColumn<int>("length");
        for (const int length : {1, 2, 3, 4, 70})
            QTest::addRow("%d letters", length) << length;
    }

    void findAtEveryPlaceOfTheBlocks()
    {
        QFETCH(int, length);
        QString needle;
        for (int i = 0; i < length; ++i)
            needle += QChar(u'B' + i % 7);  // found case-insensitively in lower case
        const QString lower = needle.toLower();
        RecordStore store;
        const auto filler = [](int n) { return QString(n, u'a'); };
        for (int i = 0; i < 700; ++i) {
            QString handle = filler(i % 67), data = filler((i * 37) % 300);
            QString &into = i % 3 == 0 ? handle : data;
            if (i % 3 != 2)
                into.insert((i / 3) % (into.size() + 1), lower);
            QVERIFY(store.AppendRecord(handle, data));
        }
        for (int i = 0; i < 300; ++i) {
            const QString tiny = length == 1 && i % 5 == 0 ? lower : QString();
            QVERIFY(store.AppendRecord(i % 2 ? tiny : QString(), i % 2 ? QString() : tiny));
        }
        QVERIFY(store.AppendRecord(QStringLiteral("x"), filler(50) + lower));
        RecordSearch search(store);
        for (const Field field : {Field::Handle, Field::Data, Field::Both}) {
            QList<int> expected;
            for (int n = 1; n <= store.RecordCount(); ++n) {
                const bool inHandle = store.HandleText(n).contains(lower);
                const bool inData = store.DataText(n).contains(lower);
                if ((field != Field::Data && inHandle) || (field != Field::Handle && inData))
                    expected.append(n);
            }
            QVERIFY(!expected.isEmpty());
            QVERIFY2(numbers(search.find(needle, field)) == expected, qPrintable(QString::number(int(field))));
            if (length > 1) {
                const QString shorter = needle.left(length - 1);
                QCOMPARE(numbers(search.findWithin(search.find(shorter, field), shorter, needle, field)),
                         expected);
            }
        }
    }

    // What a text typed on finds among the last text's records: only
    // those that still match, in store order; a text that does not go on
    // from the last one, or ends in half a surrogate pair, is looked for
    // everywhere.
    void findWithinNarrowsDown()
    {
        RecordStore store;
        fill(store, {"Anna", "x", "band", "ANT", "bob", "an", "Dan", "y"});
        RecordSearch search(store);
        const QList<qint16> a = search.find("a", Field::Both);
        QCOMPARE(numbers(a), (QList<int>{1, 2, 3, 4}));
        QCOMPARE(numbers(search.findWithin(a, "a", "an", Field::Both)), (QList<int>{1, 2, 3, 4}));
        QCOMPARE(numbers(search.findWithin(a, "a", "ant", Field::Both)), (QList<int>{2}));
        QCOMPARE(numbers(search.findWithin(a, "a", "ann", Field::Handle)), (QList<int>{1}));
        // Not an extension: every record is looked at, also those left out.
        QCOMPARE(numbers(search.findWithin({1}, "a", "b", Field::Both)), (QList<int>{2, 3}));
        QVERIFY(!RecordSearch::extends("an", "an"));
        QVERIFY(!RecordSearch::extends("an", QString()));
        QVERIFY(!RecordSearch::extends(QStringLiteral("a\U00010400"), QStringLiteral("a") + QChar(0xD801)));
        QVERIFY(RecordSearch::extends("ant", "an"));
    }

    // Narrowing among few records scans stretches of them: records next
    // to each other, records with short and long texts between them, a
    // stretch at the columns' start and end; each field.
    void findWithinSkipsTheGaps()
    {
        RecordStore store;
        for (int i = 0; i < 2000; ++i) {
            QString handle(i % 13, u'z'), data(i % 97 == 5 ? 1500 : (i * 53) % 200, u'y');
            const bool run = i >= 500 && i < 520;
            if (i % 7 == 0 || run || i == 1999) {
                QString &into = i % 2 ? handle : data;
                into.insert((i / 2) % (into.size() + 1), i % 3 == 0 || i == 1999 ? "ABc" : "aBx");
            }
            QVERIFY(store.AppendRecord(handle, data));
        }
        RecordSearch search(store);
        for (const Field field : {Field::Handle, Field::Data, Field::Both}) {
            const QList<qint16> within = search.find("ab", field);
            QVERIFY(within.size() < store.RecordCount() / 4);
            QList<int> expected;
            for (int n = 1; n <= store.RecordCount(); ++n) {
                const bool inHandle = store.HandleText(n).contains("abc", Qt::CaseInsensitive);
                const bool inData = store.DataText(n).contains("abc", Qt::CaseInsensitive);
                if ((field != Field::Data && inHandle) || (field != Field::Handle && inData))
                    expected.append(n);
            }
            QVERIFY(expected.size() > 20);
            QCOMPARE(numbers(search.findWithin(within, "ab", "abc", field)), expected);
            QCOMPARE(numbers(search.findWithin(within, "ab", "aBC", field)), expected);
        }
    }

    // A list that find did not give (out of order, with a number beyond
    // the store in it) is read safely: what comes back are records of the
    // store that hold the text, each once, in order.
    void findWithinReadsAnyListSafely()
    {
        RecordStore store;
        for (int i = 0; i < 400; ++i)
            QVERIFY(store.AppendRecord(QStringLiteral("h%1").arg(i), i % 9 ? "xy" : "abc"));
        RecordSearch search(store);
        const QList<qint16> all = search.find("abc", Field::Both);
        for (const QList<qint16> &within : {QList<qint16>{10, 30000, 19}, QList<qint16>{300, 10, 19, 28, 30}}) {
            const QList<qint16> found = search.findWithin(within, "ab", "abc", Field::Both);
            for (qsizetype i = 0; i < found.size(); ++i) {
                QVERIFY(all.contains(found.at(i)));
                QVERIFY(i == 0 || found.at(i) > found.at(i - 1));
            }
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

    // The fast folding of UTF-8 gives what Qt's folding of the text gives,
    // with the dotted capital I folded to i, for every code point: alone,
    // and in one long text where ASCII runs of every length lie between
    // the others, so that the sixteen-byte path starts and stops everywhere.
    void foldingAgreesWithQtForEveryCodePoint()
    {
        QString all;
        int run = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QString one = QString::fromUcs4(&c, 1);
            QString expected = one.toCaseFolded();
            if (c == 0x0130)
                expected = QStringLiteral("i");
            const QByteArray folded = foldedUtf8(one);
            if (folded != expected.toUtf8())
                QFAIL(qPrintable(QStringLiteral("U+%1 folds to %2 instead of %3")
                                     .arg(quint32(c), 4, 16, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(folded.toHex()),
                                          QString::fromLatin1(expected.toUtf8().toHex()))));
            if (c < 0x3000 || c % 17 == 0) {
                all += one;
                if (c % 3 == 0)
                    all += QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ[@`{abc").left(run++ % 34);
            }
        }
        QCOMPARE(foldedUtf8(all), foldCase(all).toUtf8());
    }

    // The columns follow every change in place and end up as a rebuild
    // would make them: appends, replaces with longer, shorter and growing
    // folded texts, deletes in the middle, of the last and of the only
    // record, and an append after a delete.
    void columnsFollowChangesInPlace()
    {
        RecordStore store;
        compareWithRebuild(store);
        store.AppendRecord(QStringLiteral("Only"), QStringLiteral("ONE"));
        compareWithRebuild(store);
        store.DeleteRecord(1);
        compareWithRebuild(store);
        QVERIFY(search(store, "one").isEmpty());

        const QString grows = QStringLiteral("\u023A\u023A\u023A");  // folds to three bytes a letter
        QRandomGenerator rng(14);
        const QStringList texts{"",
                                "a",
                                "Bank",
                                "ÄRGER über",
                                grows,
                                "İSTANBUL",
                                "K\u212A",
                                QString(300, u'X'),
                                "\U0001F600 \U00010400"};
        const auto text = [&] { return texts.at(int(rng.bounded(int(texts.size())))); };
        for (int step = 0; step < 400; ++step) {
            const int count = store.RecordCount();
            const quint32 what = rng.bounded(10);
            if (count == 0 || what < 4) {
                QVERIFY(store.AppendRecord(text(), text()));
            } else if (what < 7) {
                store.ReplaceRecord(qint16(1 + rng.bounded(count)), text(), text());
            } else if (what < 8) {
                store.DeleteRecord(qint16(count));
            } else {
                store.DeleteRecord(qint16(1 + rng.bounded(count)));
            }
            compareWithRebuild(store);
        }
    }

    // A search right after each change sees it, the first one included.
    void findSeesEachChangeAtOnce()
    {
        RecordStore store;
        fill(store, {"alpha", "1", "beta", "2"});
        RecordSearch search(store);
        store.ReplaceRecord(1, QStringLiteral("\u023Aa longer handle than before"), QStringLiteral("x"));
        QCOMPARE(numbers(search.find(QStringLiteral("\u2C65A LONGER"), Field::Handle)), QList<int>{1});
        QCOMPARE(numbers(search.find("beta", Field::Handle)), QList<int>{2});
        store.ReplaceRecord(1, QStringLiteral("a"), QStringLiteral("y"));
        QCOMPARE(numbers(search.find("beta", Field::Handle)), QList<int>{2});
        QCOMPARE(numbers(search.find("2", Field::Data)), QList<int>{2});
        QCOMPARE(int(search.findResultLine(QStringLiteral("BETA: 2"))), 2);
    }

    // A search text with half of a surrogate pair still finds the pair's
    // record, as a comparison of the texts would.
    void halfASurrogatePairIsFound()
    {
        RecordStore store;
        fill(store, {"smile \U0001F600", "x", "plain", "y"});
        RecordSearch search(store);
        QCOMPARE(numbers(search.find(QString(QChar(0xD83D)), Field::Both)), QList<int>{1});
        QCOMPARE(numbers(search.find(QStringLiteral("\U0001F600"), Field::Handle)), QList<int>{1});
        QCOMPARE(numbers(search.find(QString(QChar(0xDE01)), Field::Both)), QList<int>{});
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
        QTest::newRow("same line, other order") << QStringList{"a", "b: c", "a: b", "c"} << "a: b: c" << 1;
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
