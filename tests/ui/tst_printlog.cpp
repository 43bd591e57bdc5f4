// A print that fails is logged as a warning (brevlo.printing) beside the
// message the user sees, with what the printer said of itself.
#include "platform/LinePrinter.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestPrintLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void noDefaultPrinter()
    {
        QtLinePrinter printer([] { return QPrinterInfo(); });
        QTest::ignoreMessage(QtWarningMsg, "Printing failed: A missing default printer");
        QVERIFY(!printer.beginDocument());
    }

    // The file cannot be written: the log names the printer and its state.
    void unwritableDocument()
    {
        QVERIFY(m_dir.isValid());
        QtLinePrinter printer(m_dir.filePath(QStringLiteral("no such folder/list.pdf")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "^Printing failed: A not-ready printer \\(\".*/no such folder/list\\.pdf\"\\)"
                                 ".*the printer is (idle|active|aborted|in error)")));
        const bool printed = printer.beginDocument() && printer.printLine(QStringLiteral("cat: Tom"))
            && printer.endDocument();
        QVERIFY(!printed);
    }

    // A print that goes through logs nothing.
    void printedDocument()
    {
        QVERIFY(m_dir.isValid());
        QtLinePrinter printer(m_dir.filePath(QStringLiteral("list.pdf")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Printing failed")));
        QVERIFY(printer.beginDocument());
        QVERIFY(printer.printLine(QStringLiteral("cat: Tom")));
        QVERIFY(printer.endDocument());
    }
};

QTEST_MAIN(TestPrintLog)
#include "tst_printlog.moc"
