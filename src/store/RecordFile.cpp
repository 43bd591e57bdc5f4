#include "store/RecordFile.h"

#include "platform/TextCodec.h"
#include "store/CaseFold.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace RecordFile {
namespace {
// Walks the file's bytes line by line.
class LineReader
{
public:
    explicit LineReader(QByteArrayView bytes)
        : m_begin(bytes.data())
        , m_p(bytes.data())
        , m_end(bytes.data() + bytes.size())
        // A file written on Windows or by this program ends its lines with
        // CR LF, and a lone LF inside a line belongs to the text. A file
        // with no CR LF at all was written by hand here: LF ends its lines.
        , m_crlf(bytes.indexOf(QByteArrayView("\r\n", 2)) >= 0)
    {
    }

    bool atEnd() const { return m_p >= m_end; }
    // The lines passed so far.
    int linesRead() const { return m_lines; }

    // Everything up to the next line end, which is consumed but not part of
    // the line; the last line may lack its line end.
    bool readLine(QByteArrayView &line)
    {
        if (atEnd())
            return false;
        const char *from = m_p;
        const char *search = from;
        for (;;) {
            const auto *lf = static_cast<const char *>(std::memchr(search, '\n', size_t(m_end - search)));
            if (!lf) {
                line = QByteArrayView(from, m_end - from);
                m_p = m_end;
                break;
            }
            if (!m_crlf) {
                line = QByteArrayView(from, lf - from);
                m_p = lf + 1;
                break;
            }
            if (lf > from && lf[-1] == '\r') {
                line = QByteArrayView(from, lf - 1 - from);
                m_p = lf + 1;
                break;
            }
            search = lf + 1;
        }
        ++m_lines;
        return true;
    }

    // Blanks and line ends ahead of a number, which free-format number
    // input skips.
    void skipBlanksAndLineEnds()
    {
        while (!atEnd()) {
            const char c = *m_p;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                break;
            if (c == '\n' && (!m_crlf || (m_p > m_begin && m_p[-1] == '\r')))
                ++m_lines;
            ++m_p;
        }
    }

private:
    const char *m_begin;
    const char *m_p;
    const char *m_end;
    const bool m_crlf;
    int m_lines = 0;
};

bool parseCount(const QString &field, int &count)
{
    QStringView digits(field);
    if (digits.startsWith(u'+'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return false;
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    if (digits.size() > 5)
        return false;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    count = digits.toInt();
    return count <= MaxRecords;
}

// Free-format number input of the count: the number ends at a blank, a
// comma or the line's end, and the rest of its line goes with it.
QString readNumberField(LineReader &reader)
{
    reader.skipBlanksAndLineEnds();
    QByteArrayView rest;
    reader.readLine(rest);
    const QString line = TextCodec::decodeLine(rest);
    qsizetype stop = 0;
    while (stop < line.size() && line.at(stop) != u' ' && line.at(stop) != u',' && line.at(stop) != u'\t')
        ++stop;
    return line.left(stop);
}

// Where a text that had to be converted lies in the block of converted
// texts, until that block has its final place.
struct Converted
{
    int slot;
    bool data;
    qsizetype offset;
    qsizetype size;
};
}

QString normalizeLineBreaks(QString text)
{
    if (text.contains(u'\r')) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

Parsed parse(const QByteArray &bytes, Columns foldColumns)
{
    Parsed out;
    if (bytes.isEmpty())
        return out;  // an empty file is an empty store

    // A byte-order mark is no part of the first line, whatever the
    // encoding of the rest.
    const QByteArrayView text = QByteArrayView(bytes).sliced(TextCodec::byteOrderMarkSize(bytes));
    LineReader reader(text);

    int count = 0;
    const QString field = readNumberField(reader);
    if (!parseCount(field, count)) {
        out.damaged = true;
        out.problem = field.isEmpty()
            ? QStringLiteral("its first line holds no record count")
            : QStringLiteral("its first line holds \"%1\" instead of a record count from 0 to 32767")
                  .arg(field.left(40));
        return out;
    }

    RecordTexts &texts = out.texts;
    texts.reserveSlots(count + 1);  // exactly: growing would round up to twice as much
    texts.resizeSlots(count + 1);
    SearchColumns &columns = out.columns;
    const bool foldNow = foldColumns == Columns::Now;
    if (foldNow)
        columns.startFilling(text.size(), count);
    const char *const readableEnd = text.data() + text.size();
    // Without columns, a line is folded here only to be checked, the same
    // check either way, into a buffer that every line reuses.
    std::vector<char> scratch;
    const auto foldedInto = [&](qsizetype size) -> char * {
        if (foldNow)
            return columns.openText(foldedSizeBound(size));
        if (scratch.size() < size_t(foldedSizeBound(size)))
            scratch.resize(size_t(foldedSizeBound(size)));
        return scratch.data();
    };
    const auto closeFolded = [&](char *end) {
        if (foldNow)
            columns.closeText(end);
    };
    // Lines that are UTF-8 without a carriage return stay where they are in
    // the file's bytes; the others go here as UTF-8, every CR (which can
    // only be a lone one inside a line) made the LF it stands for. Checking
    // a line and folding it for the search are one pass.
    QByteArray converted;
    std::vector<Converted> moved;
    bool fileBytesUsed = false;
    const auto place = [&](QByteArrayView line, int slot, bool data) {
        FoldCheck check;
        char *folded = foldUtf8(line, foldedInto(line.size()), readableEnd, &check);
        if (check.utf8 && !check.carriageReturn) {
            closeFolded(folded);
            if (line.isEmpty())
                return;  // the slot is an empty text already
            data ? texts.setData(slot, line) : texts.setHandle(slot, line);
            fileBytesUsed = true;
            return;
        }
        const qsizetype offset = converted.size();
        if (check.utf8)
            converted.append(line);
        else
            TextCodec::appendWindows1252AsUtf8(line, converted);
        // A check that met a byte beyond UTF-8 stopped there, before any CR.
        if (check.carriageReturn || !check.utf8)
            std::replace(converted.begin() + offset, converted.end(), '\r', '\n');
        const QByteArrayView fixed(converted.constData() + offset, converted.size() - offset);
        if (foldNow)
            columns.closeText(foldUtf8(fixed, columns.openText(foldedSizeBound(fixed.size()))));
        moved.push_back({slot, data, offset, fixed.size()});
    };

    int n = 1;
    for (; n <= count; ++n) {
        QByteArrayView handle, data;
        if (!reader.readLine(handle) || !reader.readLine(data)) {
            out.damaged = true;
            out.problem = QStringLiteral("it announces %1 records but ends after %2").arg(count).arg(n - 1);
            break;
        }
        place(handle, n, false);
        place(data, n, true);
    }
    out.count = n - 1;
    texts.resizeSlots(out.count + 1);
    if (foldNow)
        columns.finishFilling();
    out.columnsBuilt = foldNow || out.count == 0;

    if (fileBytesUsed)
        texts.keep(bytes);
    if (!moved.empty()) {
        converted.squeeze();  // it grew by doubling
        texts.keep(converted);
        for (const Converted &c : moved) {
            const QByteArrayView text(converted.constData() + c.offset, c.size);
            c.data ? texts.setData(c.slot, text) : texts.setHandle(c.slot, text);
        }
    }

    // Lines after the counted records are not loaded; empty ones, such as a
    // last line end too many, are nothing to lose, but any other would be
    // gone at the next save, so the file counts as damaged and is kept.
    if (!out.damaged) {
        int first = 0, last = 0;
        QByteArrayView line;
        while (reader.readLine(line)) {
            const bool empty =
                std::all_of(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; });
            if (empty)
                continue;
            const int number = reader.linesRead();
            if (first == 0)
                first = number;
            last = number;
        }
        if (first != 0) {
            out.damaged = true;
            const QString records = count == 1 ? QStringLiteral("1 record")
                                               : QStringLiteral("%1 records").arg(count);
            out.problem = first == last
                ? QStringLiteral("it holds more lines than its count of %1 needs; line %2 was not loaded")
                      .arg(records)
                      .arg(first)
                : QStringLiteral("it holds more lines than its count of %1 needs; lines %2 to %3 were not loaded")
                      .arg(records)
                      .arg(first)
                      .arg(last);
        }
    }
    return out;
}

QByteArray countLine(int count)
{
    return ' ' + QByteArray::number(count) + " \r\n";
}
}
