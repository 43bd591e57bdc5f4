#include "platform/LinePrinter.h"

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

QtLinePrinter::~QtLinePrinter()
{
    // A document left open by a failure is not sent half-printed.
    drop();
}

bool QtLinePrinter::fail(const QString &description)
{
    m_failure = description;
    drop();
    return false;
}

void QtLinePrinter::abandonDocument()
{
    drop();
}

void QtLinePrinter::drop()
{
    if (m_painter && m_painter->isActive()) {
        m_printer->abort();
        m_painter->end();
    }
    m_painter.reset();
    m_printer.reset();
}

bool QtLinePrinter::beginDocument()
{
    m_failure.clear();
    // One document at a time: a second print started while the first one
    // yields between its lines must not pull the first one's page away.
    if (m_painter) {
        m_failure = QStringLiteral("A busy printer (another list is still being printed)");
        return false;
    }

    if (m_pdfFile.isEmpty()) {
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

    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get()) || m_printer->printerState() == QPrinter::Error)
        return fail(QStringLiteral("A not-ready printer (\"%1\")").arg(m_name));

    // The painter starts with the default font for this device.
    const QFontMetricsF metrics(m_painter->font(), m_printer.get());
    m_lineHeight = metrics.lineSpacing();
    m_ascent = metrics.ascent();
    m_pageHeight = m_printer->height();
    m_y = 0;
    m_pageHasLines = false;
    return true;
}

bool QtLinePrinter::printLine(const QString &line)
{
    if (!m_painter) {
        m_failure = QStringLiteral("An out-of-turn print (no document begun)");
        return false;
    }
    if (m_pageHasLines && m_y + m_lineHeight > m_pageHeight) {
        if (!m_printer->newPage() || m_printer->printerState() == QPrinter::Error)
            return fail(QStringLiteral("A page feed (printer \"%1\")").arg(m_name));
        m_y = 0;
    }
    if (!line.isEmpty())
        m_painter->drawText(QPointF(0, m_y + m_ascent), line);
    m_y += m_lineHeight;
    m_pageHasLines = true;
    if (m_printer->printerState() == QPrinter::Error)
        return fail(QStringLiteral("A line output (printer \"%1\")").arg(m_name));
    return true;
}

bool QtLinePrinter::endDocument()
{
    if (!m_painter) {
        m_failure = QStringLiteral("An out-of-turn print (no document begun)");
        return false;
    }
    const bool ended = m_painter->end() && m_printer->printerState() != QPrinter::Error;
    m_painter.reset();
    m_printer.reset();
    if (!ended) {
        m_failure = QStringLiteral("A document hand-over (printer \"%1\")").arg(m_name);
        return false;
    }
    return true;
}
