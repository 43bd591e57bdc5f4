#include "platform/LinePrinter.h"

#include "platform/Logging.h"
#include "platform/Yield.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>

#include <cups/cups.h>

#include <algorithm>

namespace {
// What the print server says of the job that Qt hands it. QPrinter sends
// the finished document with one call whose answer it drops, so a queue
// that refuses the job, or a printer that then aborts it, looked like a
// document printed. The same library, on the same thread, still holds
// that call's answer, and the server tells what became of the job.
namespace PrintServer {
// The newest of this user's jobs on the printer; 0 for none.
int newestJob(const QByteArray &printer)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.constData(), 1, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return newest;
}

// The last request's failure in the server's own words; empty where it
// succeeded.
QString lastFailure()
{
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return {};
    const QString text = QString::fromUtf8(cupsLastErrorString()).trimmed();
    return text.isEmpty() ? QString::fromUtf8(ippErrorString(cupsLastError())) : text;
}

struct JobState
{
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    QStringList reasons;  // job-state-reasons
    QString message;  // what the printer said of it last
    bool known = false;
};

JobState jobState(int job)
{
    JobState result;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return result;
    if (ipp_attribute_t *state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        result.state = ipp_jstate_t(ippGetInteger(state, 0));
        result.known = true;
    }
    if (ipp_attribute_t *reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i)
            result.reasons.append(QString::fromUtf8(ippGetString(reasons, i, nullptr)));
    }
    if (ipp_attribute_t *message = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
        result.message = QString::fromUtf8(ippGetString(message, 0, nullptr)).trimmed();
    ippDelete(response);
    return result;
}

const char *stateName(ipp_jstate_t state)
{
    switch (state) {
    case IPP_JSTATE_PENDING:
        return "pending";
    case IPP_JSTATE_HELD:
        return "held";
    case IPP_JSTATE_PROCESSING:
        return "processing";
    case IPP_JSTATE_STOPPED:
        return "stopped";
    case IPP_JSTATE_CANCELED:
        return "canceled";
    case IPP_JSTATE_ABORTED:
        return "aborted";
    case IPP_JSTATE_COMPLETED:
        return "completed";
    }
    return "unknown";
}

bool taken(int job, const QString &printer, const JobState &state)
{
    qCDebug(lcPrinting).noquote() << "The print server took job" << job << "for" << printer << "- it is"
                                  << (state.known ? stateName(state.state) : "unknown")
                                  << state.reasons.join(QStringLiteral(", "));
    return true;
}

// The printer's queue is stopped: a job waits there until it is started.
bool printerStopped(const QByteArray &printer)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return false;
    ipp_attribute_t *state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    const bool stopped = state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
    ippDelete(response);
    return stopped;
}

// How long a job is watched once it has been handed over: long enough for
// a local queue to take it or give it up even on a busy machine, short of
// a real printer's work. The window goes on meanwhile.
constexpr int kWatchMilliseconds = 10000;
constexpr int kWatchStepMilliseconds = 50;
}
}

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
    const bool printed = drawPages();
    const bool toQueue = m_pdfFile.isEmpty();
    const QString name = m_name;
    const int newestBefore = m_newestJobBefore;
    // Done with the document: a print begun while the job is watched below
    // is a document of its own.
    drop();
    return printed && (!toQueue || jobTaken(name, newestBefore));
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
    // The newest job before this one: the one handed over is newer.
    m_newestJobBefore = m_pdfFile.isEmpty() ? PrintServer::newestJob(m_name.toUtf8()) : 0;
    if (!painter.begin(m_printer.get()) || m_printer->printerState() == QPrinter::Error)
        return stop(QStringLiteral("A not-ready printer (\"%1\")").arg(m_name));
    // The painter starts with the default font for this device.
    const QFontMetricsF metrics(painter.font(), m_printer.get());
    const qreal lineHeight = metrics.lineSpacing();
    const qreal ascent = metrics.ascent();
    const qreal pageHeight = m_printer->height();
    qreal y = 0;
    bool pageHasLines = false;
    for (const QString &line : std::as_const(m_lines)) {
        if (pageHasLines && y + lineHeight > pageHeight) {
            if (!m_printer->newPage() || m_printer->printerState() == QPrinter::Error)
                return stop(QStringLiteral("A page feed (printer \"%1\")").arg(m_name));
            y = 0;
        }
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

bool QtLinePrinter::jobTaken(const QString &name, int newestBefore)
{
    // The hand-over's own answer: a queue that does not accept jobs, a
    // printer gone meanwhile, a server that cannot be reached.
    const QString refused = PrintServer::lastFailure();
    if (!refused.isEmpty()) {
        qCWarning(lcPrinting).noquote()
            << "Printing failed: the print server refused the document for" << name << "-" << refused;
        m_failure = refused;
        return false;
    }
    const int job = PrintServer::newestJob(name.toUtf8());
    if (job <= newestBefore) {
        qCDebug(lcPrinting).noquote() << "The print server lists no new job for" << name;
        return true;
    }
    using PrintServer::taken;
    // Watched for a moment, letting the window go on meanwhile: a job that
    // the printer aborts or cancels, or that stops in the middle, failed;
    // one printed, held, or waiting at a stopped queue was taken.
    QElapsedTimer watch;
    watch.start();
    for (;;) {
        const PrintServer::JobState now = PrintServer::jobState(job);
        if (!now.known)
            return taken(job, name, now);
        switch (now.state) {
        case IPP_JSTATE_ABORTED:
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_STOPPED: {
            const QString reason = !now.message.isEmpty() ? now.message : now.reasons.join(QStringLiteral(", "));
            qCWarning(lcPrinting).noquote()
                << "Printing failed: job" << job << "on" << name << "was"
                << (now.state == IPP_JSTATE_STOPPED ? "stopped" : "ended") << "by the printer -" << reason;
            m_failure = reason.isEmpty() ? QStringLiteral("A stopped job (printer \"%1\")").arg(name) : reason;
            return false;
        }
        case IPP_JSTATE_COMPLETED:
        case IPP_JSTATE_HELD:
            return taken(job, name, now);
        case IPP_JSTATE_PENDING:
            if (now.reasons.contains(QStringLiteral("printer-stopped"))
                || PrintServer::printerStopped(name.toUtf8()))
                return taken(job, name, now);
            break;
        case IPP_JSTATE_PROCESSING:
            break;
        }
        if (watch.elapsed() >= PrintServer::kWatchMilliseconds || YieldGuard::programEnding())
            return taken(job, name, now);
        // Pending events run while the job is watched, as between lines;
        // the timer ends the wait for them.
        QTimer step;
        step.setSingleShot(true);
        step.start(PrintServer::kWatchStepMilliseconds);
        YieldGuard().yield(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
