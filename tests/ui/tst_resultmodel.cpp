// The result list's model keeps Qt's item model contract while the list is
// filled, narrowed, widened, refilled by another option, emptied and
// cleared: QAbstractItemModelTester checks every signal and every answer
// the model gives, as a view relies on them.
#include "platform/Folders.h"
#include "store/RecordStore.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/ResultListModel.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

QStringList linesOf(const QAbstractItemModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data().toString();
    return out;
}
}

class TestResultModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;  // an empty program folder: no list.dat to load

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Folders::setProgramFolderPathForTesting(m_folder.path());
    }

    // The model as the search window drives it, from the keyboard.
    void searchWindow()
    {
        RecordStore store;
        store.AppendRecord(QStringLiteral("bank"), QStringLiteral("12 34"));
        store.AppendRecord(QStringLiteral("band"), QStringLiteral("rehearsal\nat eight"));
        store.AppendRecord(QStringLiteral("wifi"), QStringLiteral("bank of routers"));
        MainForm form(store);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAbstractItemModel *model = form.List1->model();
        QVERIFY(model);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        form.Text1->setFocus();
        typeText(form.Text1, QStringLiteral("ban"));
        QCOMPARE(model->rowCount(), 2);
        typeText(form.Text1, QStringLiteral("k"));
        QCOMPARE(linesOf(*model), QStringList{QStringLiteral("bank: 12 34")});
        form.Option3->click();  // both: the wifi record's data holds "bank"
        QCOMPARE(model->rowCount(), 2);
        form.Option2->click();
        QCOMPARE(linesOf(*model), QStringList{QStringLiteral("wifi: bank of routers")});
        typeText(form.Text1, QStringLiteral("zz"));
        QCOMPARE(model->rowCount(), 0);
        QTest::keyClick(form.Text1, Qt::Key_Backspace);
        QTest::keyClick(form.Text1, Qt::Key_Backspace);
        QCOMPARE(model->rowCount(), 1);
        QTest::keyClick(form.Text1, Qt::Key_Escape);  // empties the box and the list
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!QTest::currentTestFailed());
    }

    // The model on its own: filled, refilled with other records, cleared
    // (twice: the second clear has nothing to take away), filled again.
    void setLinesAndClear()
    {
        RecordStore store;
        for (int i = 1; i <= 5; ++i)
            store.AppendRecord(QStringLiteral("handle %1").arg(i), QStringLiteral("data %1").arg(i));
        ResultListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        model.setLines(store.texts(), {1, 3, 5});
        QCOMPARE(linesOf(model),
                 (QStringList{QStringLiteral("handle 1: data 1"), QStringLiteral("handle 3: data 3"),
                              QStringLiteral("handle 5: data 5")}));
        model.setLines(store.texts(), {4});
        QCOMPARE(linesOf(model), QStringList{QStringLiteral("handle 4: data 4")});
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        model.setLines(store.texts(), {});
        QCOMPARE(model.rowCount(), 0);
        model.setLines(store.texts(), {2, 1});
        QCOMPARE(linesOf(model),
                 (QStringList{QStringLiteral("handle 2: data 2"), QStringLiteral("handle 1: data 1")}));
        // Outside the list there is nothing, whatever is asked.
        QVERIFY(!model.index(2, 0).isValid());
        QVERIFY(!model.index(0, 1).isValid());
        QVERIFY(!model.index(0, 0, model.index(0, 0)).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        QVERIFY(!QTest::currentTestFailed());
    }

    // Every record in store order, as the edit list has them: the lines
    // stay as they were listed while the store changes, in every chunk of
    // its texts, until the next refill; and the other ways of filling and
    // emptying the model take over from it.
    void everyLine()
    {
        constexpr int kRecords = RecordTexts::kChunkSlots + 20;
        RecordStore store;
        QStringList listed;
        for (int i = 1; i <= kRecords; ++i) {
            store.AppendRecord(QStringLiteral("handle %1").arg(i), QStringLiteral("data %1").arg(i));
            listed << QStringLiteral("handle %1: data %1").arg(i);
        }
        ResultListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        model.setEveryLine(store.texts(), store.RecordCount());
        QCOMPARE(linesOf(model), listed);
        QVERIFY(!model.index(kRecords, 0).isValid());

        store.ReplaceRecord(2, QStringLiteral("new"), QStringLiteral("two"));
        store.ReplaceRecord(kRecords - 1, QStringLiteral("new"), QStringLiteral("late"));
        store.DeleteRecord(RecordTexts::kChunkSlots - 1);
        QVERIFY(store.AppendRecord(QStringLiteral("added"), QStringLiteral("last")));
        QCOMPARE(linesOf(model), listed);

        listed[1] = QStringLiteral("new: two");
        listed[kRecords - 2] = QStringLiteral("new: late");
        listed.removeAt(RecordTexts::kChunkSlots - 2);
        listed << QStringLiteral("added: last");
        model.setEveryLine(store.texts(), store.RecordCount());
        QCOMPARE(linesOf(model), listed);

        model.setLines(store.texts(), {3, 1});
        QCOMPARE(linesOf(model), (QStringList{listed[2], listed[0]}));
        model.setEveryLine(store.texts(), 2);
        QCOMPARE(linesOf(model), (QStringList{listed[0], listed[1]}));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        model.setEveryLine(store.texts(), store.RecordCount());
        model.setEveryLine(store.texts(), 0);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!QTest::currentTestFailed());
    }

    // Refilled with every record, the model tells a view of records added
    // after those it lists as rows inserted at the end, the rows before
    // them staying valid; any other change, or a refill after the lines
    // were filled another way, resets it. Either way it lists what the
    // store holds.
    void everyLineTellsAnAppendFromAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("inserted");
        QTest::newRow("one appended") << QStringLiteral("append") << true;
        QTest::newRow("appended past a chunk") << QStringLiteral("append many") << true;
        QTest::newRow("one replaced, one appended") << QStringLiteral("replace") << false;
        QTest::newRow("one deleted, two appended") << QStringLiteral("delete") << false;
        QTest::newRow("nothing changed") << QString() << false;
        QTest::newRow("filled with some lines before") << QStringLiteral("some lines") << false;
        QTest::newRow("empty before") << QStringLiteral("empty") << false;
    }
    void everyLineTellsAnAppendFromAChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, inserted);
        RecordStore store;
        const auto append = [&store](int count) {
            for (int i = 0; i < count; ++i) {
                const int k = store.RecordCount() + 1;
                QVERIFY(store.AppendRecord(QStringLiteral("handle %1").arg(k), QStringLiteral("data %1").arg(k)));
            }
        };
        append(RecordTexts::kChunkSlots - 3);
        ResultListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (change == QStringLiteral("some lines"))
            model.setLines(store.texts(), {1, 2});
        else if (change != QStringLiteral("empty"))
            model.setEveryLine(store.texts(), store.RecordCount());
        const int before = model.rowCount();
        const QPersistentModelIndex first = model.index(0, 0);

        if (change == QStringLiteral("append") || change == QStringLiteral("some lines")
            || change == QStringLiteral("empty"))
            append(1);
        else if (change == QStringLiteral("append many"))
            append(RecordTexts::kChunkSlots + 10);
        else if (change == QStringLiteral("replace")) {
            store.ReplaceRecord(2, QStringLiteral("new"), QStringLiteral("two"));
            append(1);
        } else if (change == QStringLiteral("delete")) {
            store.DeleteRecord(store.RecordCount());
            append(2);
        }
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setEveryLine(store.texts(), store.RecordCount());

        QCOMPARE(insertions.size(), inserted ? 1 : 0);
        QCOMPARE(resets.size(), inserted ? 0 : 1);
        if (inserted) {
            QCOMPARE(insertions[0][1].toInt(), before);
            QCOMPARE(insertions[0][2].toInt(), store.RecordCount() - 1);
            QVERIFY(first.isValid());
        }
        QStringList expected;
        for (int k = 1; k <= store.RecordCount(); ++k)
            expected << store.HandleText(k) + QStringLiteral(": ") + store.DataText(k);
        QCOMPARE(linesOf(model), expected);
        QVERIFY(!QTest::currentTestFailed());
    }

    // A line is the handle, ": " and the data, whatever the characters'
    // lengths in UTF-8.
    void lineIsHandleAndData_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("data");
        QTest::newRow("ascii") << QStringLiteral("bank") << QStringLiteral("account 12 34");
        QTest::newRow("two and three bytes") << QStringLiteral("Müller") << QStringLiteral("Straße 5 €€ ÅØ");
        QTest::newRow("four bytes") << QStringLiteral("\U0001F600x") << QStringLiteral("a\U0001F601\U0001F602b");
        QTest::newRow("byte-order marks") << QStringLiteral("\uFEFF\uFEFFh") << QStringLiteral("\uFEFFd");
        QTest::newRow("line break") << QStringLiteral("notes") << QStringLiteral("one\ntwo\u2028three");
        QTest::newRow("empty data") << QStringLiteral("h") << QString();
        QTest::newRow("empty handle") << QString() << QStringLiteral("data");
        QTest::newRow("long") << QStringLiteral("wide") << QStringLiteral("ä long € text ").repeated(150);
    }

    void lineIsHandleAndData()
    {
        QFETCH(QString, handle);
        QFETCH(QString, data);
        RecordStore store;
        store.AppendRecord(handle, data);
        ResultListModel model;
        model.setLines(store.texts(), {1});
        const QString line = model.line(0);
        QCOMPARE(line, handle + QStringLiteral(": ") + data);
        QCOMPARE(model.data(model.index(0, 0)).toString(), line);
    }
};

QTEST_MAIN(TestResultModel)
#include "tst_resultmodel.moc"
