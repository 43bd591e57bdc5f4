// The guard every yield goes through: it lets the waiting events run and
// then says whether what the command works on still exists and whether the
// program has begun to end meanwhile.
#include "../support/Recorders.h"
#include "platform/Services.h"
#include "platform/Yield.h"

#include <QObject>
#include <QPointer>
#include <QtTest>

#include <memory>

class TestYieldGuard : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Services::setTerminator(nullptr); }

    // What the waiting events do to the watched object decides the answer.
    void watched_data()
    {
        QTest::addColumn<bool>("deletedMeanwhile");
        QTest::newRow("left alone") << false;
        QTest::newRow("deleted meanwhile") << true;
    }
    void watched()
    {
        QFETCH(bool, deletedMeanwhile);
        auto *window = new QObject;
        const QPointer<QObject> check(window);
        bool ran = false;
        QMetaObject::invokeMethod(
            window, [&ran] { ran = true; }, Qt::QueuedConnection);
        // A handler that runs meanwhile deletes it (as the end of the
        // program deletes the windows).
        if (deletedMeanwhile)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [window] { delete window; }, Qt::QueuedConnection);
        const YieldGuard guard(window);
        QVERIFY(!guard.gone());
        QCOMPARE(guard.yield(), !deletedMeanwhile);
        QVERIFY(ran);  // the waiting events did run
        QCOMPARE(guard.gone(), deletedMeanwhile);
        QCOMPARE(check.isNull(), deletedMeanwhile);
        delete check.data();
    }

    // Without a watched object nothing can be gone.
    void nothingWatched()
    {
        const YieldGuard guard;
        QVERIFY(guard.yield());
        QVERIFY(!guard.gone());
    }

    // A waiting Exit is seen after the yield, not before it.
    void programEnding()
    {
        RecordingTerminator terminator;
        Services::setTerminator(&terminator);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&terminator] { terminator.endProgramAtOnce(); }, Qt::QueuedConnection);
        const YieldGuard guard;
        QVERIFY(!guard.programEnding());
        QVERIFY(guard.yield());
        QVERIFY(guard.programEnding());
    }
};

QTEST_GUILESS_MAIN(TestYieldGuard)
#include "tst_yieldguard.moc"
