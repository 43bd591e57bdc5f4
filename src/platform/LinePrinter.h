#pragma once

#include <QPrinterInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPrinter;

// The default printer used as a line printer: a document is begun, filled
// one line after another and ended, which hands it to the printer. Each
// step returns false on a failure; failure() then describes it as the kind
// of error it was ("A missing default printer"), in words that read right
// in front of " error occured while trying to print list.".
class LinePrinter
{
public:
    virtual ~LinePrinter() = default;
    virtual bool beginDocument() = 0;
    // One line of text, which may be empty; a new page once a page is full.
    virtual bool printLine(const QString &line) = 0;
    virtual bool endDocument() = 0;
    // Drops a begun document without handing it to the printer.
    virtual void abandonDocument() = 0;
    virtual QString failure() const = 0;
};

// The real printer: QPrinter on the default CUPS printer, or, when given a
// file name, a PDF file (which is how the real print path is tested). The
// lines are drawn in the printer's default font, one below the other; the
// program adds no heading, margin, wrapping or paging of its own.
//
// A document for a printer goes to its CUPS queue when it is ended; the
// print server's answer then decides (see jobTaken): a queue that refuses
// jobs, a printer that aborts or stops the job, or a server that cannot be
// reached is a failure in the server's words. A job held, or waiting at a
// stopped queue, was taken.
//
// The printer gets the document only when it is ended: a job once begun
// on the printer cannot be taken back, and a document that is abandoned,
// or that failed part-way, must never come out half-printed. The lines are
// kept until then and laid out on pages at the end.
class QtLinePrinter : public LinePrinter
{
public:
    // How the default printer is found; a null answer means there is none.
    using DefaultPrinterLookup = std::function<QPrinterInfo()>;

    QtLinePrinter();
    explicit QtLinePrinter(const QString &pdfFile);
    // The default printer as the given lookup finds it, instead of the
    // system's: how a test stands for a machine with no printer.
    explicit QtLinePrinter(DefaultPrinterLookup lookup);
    ~QtLinePrinter() override;

    bool beginDocument() override;
    bool printLine(const QString &line) override;
    bool endDocument() override;
    void abandonDocument() override;
    QString failure() const override { return m_failure; }

private:
    bool fail(const QString &description);
    void drop();
    bool drawPages();
    // After a document went to a CUPS queue: whether the server took it.
    // False, with the server's own words as the failure, where it refused
    // the job or the printer aborted, cancelled or stopped it.
    // Nothing of the document is held while it waits: a print begun
    // meanwhile finds the printer free.
    bool jobTaken(const QString &name, int newestBefore);

    DefaultPrinterLookup m_lookup;
    QString m_pdfFile;
    QString m_name;  // the printer's name (or the PDF file's) for the messages
    std::unique_ptr<QPrinter> m_printer;  // set while a document is begun
    QStringList m_lines;
    QString m_failure;
    int m_newestJobBefore = 0;  // this user's newest job on the printer before the document
};
