// The record file's reader against a plain reading of the same bytes, and
// the round trip: what the reader loads, written as the program writes it,
// reads back the same. The search columns it builds on the way are those
// the store builds for the same texts one by one.
#include "FuzzCheck.h"
#include "platform/TextCodec.h"
#include "store/RecordFile.h"

#include <cstdint>
#include <vector>

namespace {
// The lines of a file: CR LF ends a line where the file has one, else LF.
std::vector<QByteArray> plainLines(const QByteArray &text)
{
    const QByteArray end = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    std::vector<QByteArray> lines;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(end, from);
        if (at < 0) {
            lines.push_back(text.mid(from));
            break;
        }
        lines.push_back(text.mid(from, at - from));
        from = at + end.size();
    }
    return lines;
}

// A text as the store keeps it: decoded line by line, CR made LF.
QString plainText(const QByteArray &line)
{
    return TextCodec::decodeLine(line).replace(u'\r', u'\n');
}

// A plain count: digits, with spaces around them and nothing else.
int plainCount(const QByteArray &line)
{
    qsizetype from = 0, to = line.size();
    while (from < to && line.at(from) == ' ')
        ++from;
    while (to > from && line.at(to - 1) == ' ')
        --to;
    const QByteArray digits = line.mid(from, to - from);
    if (digits.isEmpty() || digits.size() > 5)
        return -1;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
    }
    const int n = digits.toInt();
    return n <= RecordFile::MaxRecords ? n : -1;
}

QString text(const RecordTexts &texts, int n, bool data)
{
    return TextCodec::fromUtf8(data ? texts.dataBytes(n) : texts.handleBytes(n));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const RecordFile::Parsed parsed = RecordFile::parse(bytes);
    FUZZ_CHECK(parsed.count >= 0 && parsed.count <= RecordFile::MaxRecords);
    FUZZ_CHECK(parsed.damaged != parsed.problem.isEmpty(), "damaged %d", int(parsed.damaged));
    FUZZ_CHECK(parsed.count == 0 || parsed.texts.slotCount() >= parsed.count + 1);
    FUZZ_CHECK(parsed.columns.count() == parsed.count, "%d columns for %d records", parsed.columns.count(),
               parsed.count);

    // Every text is valid UTF-8 without a CR, and folded as the store
    // folds a text it is given.
    SearchColumns oneByOne;
    for (int n = 1; n <= parsed.count; ++n) {
        for (const bool isData : {false, true}) {
            const QByteArrayView t = isData ? parsed.texts.dataBytes(n) : parsed.texts.handleBytes(n);
            FUZZ_CHECK(TextCodec::isUtf8(t), "record %d", n);
            FUZZ_CHECK(!t.contains('\r'), "record %d", n);
        }
        oneByOne.append(parsed.texts.handleBytes(n), parsed.texts.dataBytes(n));
        FUZZ_CHECK(oneByOne.foldedHandle(n) == parsed.columns.foldedHandle(n), "record %d", n);
        FUZZ_CHECK(oneByOne.foldedData(n) == parsed.columns.foldedData(n), "record %d", n);
    }

    // A plain reading, where the file is plain enough for one: a count
    // line of digits alone, then two lines a record.
    const QByteArray body = bytes.mid(TextCodec::byteOrderMarkSize(bytes));
    const std::vector<QByteArray> lines = plainLines(body);
    const int count = lines.empty() ? -1 : plainCount(lines[0]);
    if (count >= 0) {
        const int whole = int(qMin<std::size_t>(std::size_t(count), (lines.size() - 1) / 2));
        FUZZ_CHECK(parsed.count == whole, "%d records read, %d plainly", parsed.count, whole);
        bool more = false;  // lines beyond the records that hold anything
        for (std::size_t i = std::size_t(2 * whole + 1); i < lines.size(); ++i) {
            for (const char c : lines[i])
                more = more || (c != '\r' && c != '\n');
        }
        FUZZ_CHECK(parsed.damaged == (whole < count || more), "damaged %d", int(parsed.damaged));
        for (int n = 1; n <= whole; ++n) {
            FUZZ_CHECK(text(parsed.texts, n, false) == plainText(lines[size_t(2 * n - 1)]), "handle %d", n);
            FUZZ_CHECK(text(parsed.texts, n, true) == plainText(lines[size_t(2 * n)]), "data %d", n);
        }
    }

    // The round trip.
    QByteArray written = RecordFile::countLine(parsed.count);
    for (int n = 1; n <= parsed.count; ++n) {
        written += parsed.texts.handleBytes(n).toByteArray() + "\r\n";
        written += parsed.texts.dataBytes(n).toByteArray() + "\r\n";
    }
    const RecordFile::Parsed again = RecordFile::parse(written);
    FUZZ_CHECK(!again.damaged, "%s", qPrintable(again.problem));
    FUZZ_CHECK(again.count == parsed.count, "%d records, %d back", parsed.count, again.count);
    for (int n = 1; n <= parsed.count; ++n) {
        FUZZ_CHECK(again.texts.handleBytes(n) == parsed.texts.handleBytes(n), "handle %d", n);
        FUZZ_CHECK(again.texts.dataBytes(n) == parsed.texts.dataBytes(n), "data %d", n);
    }
    return 0;
}
