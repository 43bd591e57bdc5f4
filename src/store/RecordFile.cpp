#include "store/RecordFile.h"

#include "platform/TextCodec.h"

namespace RecordFile {
namespace {
class LineReader
{
public:
    explicit LineReader(const QString &text)
        : m_text(text)
        // A file written on Windows or by this program ends its lines with
        // CR LF, and a lone LF inside a line belongs to the text. A file
        // with no CR LF at all was written by hand here: LF ends its lines.
        , m_end(text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n"))
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    // Everything up to the next line end, which is consumed but not part of
    // the line; the last line may lack its line end.
    bool readLine(QString &line)
    {
        if (atEnd())
            return false;
        const qsizetype next = m_text.indexOf(m_end, m_pos);
        if (next < 0) {
            line = m_text.mid(m_pos);
            m_pos = m_text.size();
        } else {
            line = m_text.mid(m_pos, next - m_pos);
            m_pos = next + m_end.size();
        }
        return true;
    }

    // Free-format number input: blanks and line ends ahead of the number are
    // skipped, the number ends at a blank, a comma or the line's end, and the
    // rest of its line is consumed with it.
    QString readNumberField()
    {
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos);
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
                ++m_pos;
            else
                break;
        }
        QString rest;
        readLine(rest);
        qsizetype stop = 0;
        while (stop < rest.size() && rest.at(stop) != u' ' && rest.at(stop) != u','
               && rest.at(stop) != u'\t')
            ++stop;
        return rest.left(stop);
    }

private:
    const QString &m_text;
    const QString m_end;
    qsizetype m_pos = 0;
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
}

QString normalizeLineBreaks(QString text)
{
    if (text.contains(u'\r')) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

Parsed parse(const QByteArray &bytes)
{
    Parsed out;
    if (bytes.isEmpty())
        return out;  // an empty file is an empty store

    const QString text = TextCodec::decode(bytes);
    LineReader reader(text);

    int count = 0;
    const QString field = reader.readNumberField();
    if (!parseCount(field, count)) {
        out.damaged = true;
        out.problem = field.isEmpty()
            ? QStringLiteral("its first line holds no record count")
            : QStringLiteral("its first line holds \"%1\" instead of a record count from 0 to 32767")
                  .arg(field.left(40));
        return out;
    }

    out.handles.reserve(count);
    out.data.reserve(count);
    for (int n = 1; n <= count; ++n) {
        QString handle, data;
        if (!reader.readLine(handle) || !reader.readLine(data)) {
            out.damaged = true;
            out.problem = QStringLiteral("it announces %1 records but ends after %2")
                              .arg(count)
                              .arg(n - 1);
            break;
        }
        out.handles.append(normalizeLineBreaks(std::move(handle)));
        out.data.append(normalizeLineBreaks(std::move(data)));
    }
    // Lines after the counted records are not read.
    return out;
}

QByteArray countLine(int count)
{
    return ' ' + QByteArray::number(count) + " \r\n";
}
}
