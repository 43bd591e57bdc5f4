// The real line printer, QPrinter writing into a PDF file, read back with
// pdftotext: what a person would find on paper.
#include "../support/Recorders.h"

#include "platform/LinePrinter.h"
#include "ui/main/MainCommands.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kPrintError = QStringLiteral(" error occured while trying to print list. Fix this and try again.");

QString runPdftotext(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One printed line as pdftotext finds it: its words joined by a blank, and
// the top of the line on its page.
struct PrintedLine
{
    QString text;
    double top;
};

// The PDF's lines, page by page, from the words' bounding boxes.
QList<QList<PrintedLine>> pdfPages(const QString &pdf)
{
    const QString html = runPdftotext(
        {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QList<QList<PrintedLine>> pages;
    static const QRegularExpression tag(
        QStringLiteral(R"re(<page\b|<word xMin="[^"]*" yMin="([^"]*)"[^>]*>([^<]*)</word>)re"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.append(QList<PrintedLine>());
            continue;
        }
        if (pages.isEmpty())
            continue;
        QString word = m.captured(2);
        word.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        const double top = m.captured(1).toDouble();
        QList<PrintedLine> &lines = pages.last();
        if (!lines.isEmpty() && qAbs(lines.last().top - top) < 0.5)
            lines.last().text += u' ' + word;
        else
            lines.append(PrintedLine{word, top});
    }
    return pages;
}
}

class TestPrintPdf : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Two empty lines, then every line of the list in order, one below the
    // other, going on to a new page once a page is full.
    void printsTheListIntoTheDocument()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("list.pdf"));
        QtLinePrinter printer(pdf);
        RecordingDialogs dialogs;
        QStringList lines;
        for (int i = 1; i <= 250; ++i)
            lines << QStringLiteral("handle %1: data %1").arg(i);
        lines[9] = QStringLiteral("Grüße: 5 € & <mehr>");
        QStringListModel model(lines);

        PrintResultList(&model, printer, dialogs);
        QVERIFY(dialogs.messages.isEmpty());

        const QList<QList<PrintedLine>> pages = pdfPages(pdf);
        QStringList found;
        for (const auto &page : pages)
            for (const PrintedLine &l : page)
                found << l.text;
        QCOMPARE(found, lines);

        // Evenly spaced; the first page starts two line heights lower than
        // the next one, below the two empty lines.
        const QList<PrintedLine> &first = pages[0];
        const QList<PrintedLine> &second = pages[1];
        QVERIFY(first.size() > 2 && second.size() > 2);
        const double spacing = first[1].top - first[0].top;
        QVERIFY(spacing > 0);
        for (int i = 1; i < first.size(); ++i)
            QVERIFY(qAbs(first[i].top - first[i - 1].top - spacing) < 0.5);
        QVERIFY(qAbs(first[0].top - second[0].top - 2 * spacing) < 0.5);
        // Every full page holds the same number of lines, the two empty
        // ones counted on the first: a new page begins once one is full.
        QVERIFY2(pages.size() >= 3, "the list fills two pages at least");
        QCOMPARE(first.size() + 2, second.size());
        QCOMPARE(pages[2].size(), second.size());
    }

    // A document that cannot be written is a failure with a description;
    // the program goes on and the next print works.
    void unwritableDocument()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("no such folder/list.pdf"));
        QtLinePrinter printer(pdf);
        RecordingDialogs dialogs;
        QStringListModel model({QStringLiteral("cat: Tom")});
        PrintResultList(&model, printer, dialogs);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("A not-ready printer (\"%1\")").arg(pdf) + kPrintError);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Printing Error"));
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Exclamation);
        QVERIFY(!QFile::exists(pdf));

        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("no such folder")));
        dialogs.messages.clear();
        PrintResultList(&model, printer, dialogs);
        QVERIFY(dialogs.messages.isEmpty());
        const auto pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), 1);
        QCOMPARE(pages[0][0].text, QStringLiteral("cat: Tom"));
    }

    // A second print begun while the first one lets events run between its
    // lines is refused; the first one goes on undisturbed.
    void secondDocumentWhileOneIsOpen()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("busy.pdf"));
        QtLinePrinter printer(pdf);
        QVERIFY(printer.beginDocument());
        QVERIFY(printer.printLine(QStringLiteral("outer: 1")));
        RecordingDialogs dialogs;
        QStringListModel other({QStringLiteral("inner: 2")});
        PrintResultList(&other, printer, dialogs);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text,
                 QStringLiteral("A busy printer (another list is still being printed)") + kPrintError);
        QVERIFY(printer.printLine(QStringLiteral("outer: 2")));
        QVERIFY(printer.endDocument());
        const auto pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), 2);
        QCOMPARE(pages[0][0].text, QStringLiteral("outer: 1"));
        QCOMPARE(pages[0][1].text, QStringLiteral("outer: 2"));
    }

    // With no default printer the real printer says so, in words that read
    // right in front of the fixed sentence. The lookup is replaced, so this
    // runs on every machine, also one with a default printer, which never
    // gets a page from a test.
    void noDefaultPrinter()
    {
        int lookups = 0;
        QtLinePrinter printer([&lookups] {
            ++lookups;
            return QPrinterInfo();
        });
        RecordingDialogs dialogs;
        QStringListModel model({QStringLiteral("cat: Tom")});
        PrintResultList(&model, printer, dialogs);
        QCOMPARE(lookups, 1);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text,
                 QStringLiteral("A missing default printer error occured while trying to print list. "
                                "Fix this and try again."));
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Printing Error"));
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Exclamation);
        // Nothing is left begun: the next try looks again.
        QVERIFY(!printer.printLine(QStringLiteral("x")));
        PrintResultList(&model, printer, dialogs);
        QCOMPARE(lookups, 2);
        QCOMPARE(dialogs.messages.size(), 2);
    }

    // Steps taken out of turn fail with a description of that kind too.
    void stepsOutOfTurn()
    {
        QtLinePrinter printer(m_dir.filePath(QStringLiteral("never.pdf")));
        const QString outOfTurn = QStringLiteral("An out-of-turn print (no document begun)");
        QVERIFY(!printer.printLine(QStringLiteral("x")));
        QCOMPARE(printer.failure(), outOfTurn);
        QVERIFY(!printer.endDocument());
        QCOMPARE(printer.failure(), outOfTurn);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("never.pdf"))));
    }

    // A record whose data holds line breaks prints on one line with a mark
    // where each break was; the lines never run together.
    void lineBreaksShowOnPaper()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("breaks.pdf"));
        QtLinePrinter printer(pdf);
        RecordingDialogs dialogs;
        QStringListModel model({QStringLiteral("h: one\ntwo"), QStringLiteral("w: a\r\nb\n\nc")});
        PrintResultList(&model, printer, dialogs);
        QVERIFY(dialogs.messages.isEmpty());
        const auto pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), 2);
        QCOMPARE(pages[0][0].text, QStringLiteral("h: one \u00B6 two"));
        QCOMPARE(pages[0][1].text, QStringLiteral("w: a \u00B6 b \u00B6 \u00B6 c"));
    }

    // Abandoned part-way, the document is not handed over: no file.
    void abandonedDocument()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("abandoned.pdf"));
        QtLinePrinter printer(pdf);
        QVERIFY(printer.beginDocument());
        QVERIFY(printer.printLine(QStringLiteral("cat: Tom")));
        printer.abandonDocument();
        QVERIFY(!QFile::exists(pdf));
        // The printer is free for the next list.
        const QString next = m_dir.filePath(QStringLiteral("next.pdf"));
        QtLinePrinter again(next);
        QVERIFY(again.beginDocument());
        QVERIFY(again.printLine(QStringLiteral("dog: Rex")));
        QVERIFY(again.endDocument());
        QCOMPARE(pdfPages(next).value(0).value(0).text, QStringLiteral("dog: Rex"));
    }
};

QTEST_MAIN(TestPrintPdf)
#include "tst_printpdf.moc"
