/*
 * Collects the lines of one document in memory and paints them through QPrinter only when the
 * document ends. beginDocument() finds and checks the printer, printLine() appends to m_lines, and
 * endDocument() lays everything out in drawPages() and then clears up. A set m_printer means that
 * a document is open, and all three steps test it first. Errors reach the caller as false plus a
 * text in m_failure, which stays readable until the next beginDocument() clears it or another
 * failure replaces it.
 */
#include "platform/LinePrinter.h"

#include "platform/Logging.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

QtLinePrinter::QtLinePrinter()
    : m_lookup(&QPrinterInfo::defaultPrinter)
{
}

QtLinePrinter::QtLinePrinter(const QString &pdfFile)
    : m_pdfFile(pdfFile)
{
}

QtLinePrinter::QtLinePrinter(DefaultPrinterLookup lookup)
    : m_lookup(std::move(lookup))
{
}

QtLinePrinter::~QtLinePrinter() = default;

// The printer's state in words, for the log: QPrinter says no more of why
// a printer refused.
static const char *stateName(QPrinter::PrinterState state)
{
    switch (state) {
    case QPrinter::Idle:
        return "idle";
    case QPrinter::Active:
        return "active";
    case QPrinter::Aborted:
        return "aborted";
    case QPrinter::Error:
        return "in error";
    }
    return "unknown";
}

// Returns false so that a caller can pass the result straight on. The printer's state is logged
// before drop(), which destroys the printer it is read from.
bool QtLinePrinter::fail(const QString &description)
{
    if (m_printer)
        qCWarning(lcPrinting).noquote()
            << "Printing failed:" << description << "- the printer is" << stateName(m_printer->printerState());
    else
        qCWarning(lcPrinting).noquote() << "Printing failed:" << description;
    m_failure = description;
    drop();
    return false;
}

void QtLinePrinter::abandonDocument()
{
    drop();
}

// Leaves m_failure alone, so the reason can still be read once the document is gone. Resetting
// m_printer is what lets the next beginDocument() in.
void QtLinePrinter::drop()
{
    m_printer.reset();
    m_lines.clear();
}

bool QtLinePrinter::beginDocument()
{
    m_failure.clear();
    // One document at a time: a second print started while the first one
    // yields between its lines must not take the first one's lines away.
    if (m_printer) {
        // Set directly and not through fail(), whose drop() would discard the document still being
        // printed.
        m_failure = QStringLiteral("A busy printer (another list is still being printed)");
        return false;
    }

    if (m_pdfFile.isEmpty()) {
        // m_lookup is empty when the PDF constructor was given an empty file name; calling it
        // would throw, so that case ends as a missing printer.
        const QPrinterInfo info = m_lookup ? m_lookup() : QPrinterInfo();
        if (info.isNull())
            return fail(QStringLiteral("A missing default printer"));
        m_name = info.printerName();
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        m_name = m_pdfFile;
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(m_pdfFile);
    }
    m_printer->setDocName(QStringLiteral("Brevlo"));
    if (!m_printer->isValid())
        return fail(QStringLiteral("A not-ready printer (\"%1\")").arg(m_name));
    m_lines.clear();
    return true;
}

bool QtLinePrinter::printLine(const QString &line)
{
    if (!m_printer) {
        m_failure = QStringLiteral("An out-of-turn print (no document begun)");
        return false;
    }
    m_lines.append(line);
    return true;
}

bool QtLinePrinter::endDocument()
{
    if (!m_printer) {
        m_failure = QStringLiteral("An out-of-turn print (no document begun)");
        return false;
    }
    // The painter lives inside drawPages() and must be gone before its printer is, so drop() waits
    // for the return, on success and failure alike.
    const bool printed = drawPages();
    drop();
    return printed;
}

bool QtLinePrinter::drawPages()
{
    QPainter painter;
    // A document that fails part-way is taken back: ending the painter as
    // it is would hand the pages drawn so far to the printer.
    const auto stop = [&](const QString &failure) {
        qCWarning(lcPrinting).noquote()
            << "Printing failed:" << failure << "(the printer is" << stateName(m_printer->printerState())
            << "after" << (painter.isActive() ? "beginning" : "failing to begin") << "the document)";
        m_failure = failure;
        if (painter.isActive()) {
            m_printer->abort();
            painter.end();
        }
        return false;
    };
    if (!painter.begin(m_printer.get()) || m_printer->printerState() == QPrinter::Error)
        return stop(QStringLiteral("A not-ready printer (\"%1\")").arg(m_name));
    // The painter starts with the default font for this device.
    const QFontMetricsF metrics(painter.font(), m_printer.get());
    const qreal lineHeight = metrics.lineSpacing();
    const qreal ascent = metrics.ascent();
    const qreal pageHeight = m_printer->height();
    qreal y = 0;
    // Holds back a page feed before the first line, so that a line taller than the page does not
    // leave a blank page in front of it.
    bool pageHasLines = false;
    for (const QString &line : std::as_const(m_lines)) {
        // With a page height of 1000 and a line height of 300, lines start at 0, 300 and 600; the
        // fourth would end at 1200, so it opens a new page at 0.
        if (pageHasLines && y + lineHeight > pageHeight) {
            if (!m_printer->newPage() || m_printer->printerState() == QPrinter::Error)
                return stop(QStringLiteral("A page feed (printer \"%1\")").arg(m_name));
            y = 0;
        }
        // drawText() takes the baseline, hence the added ascent. An empty line draws nothing but
        // still takes up its height below.
        if (!line.isEmpty())
            painter.drawText(QPointF(0, y + ascent), line);
        y += lineHeight;
        pageHasLines = true;
        if (m_printer->printerState() == QPrinter::Error)
            return stop(QStringLiteral("A line output (printer \"%1\")").arg(m_name));
    }
    if (!painter.end() || m_printer->printerState() == QPrinter::Error)
        return stop(QStringLiteral("A document hand-over (printer \"%1\")").arg(m_name));
    return true;
}
