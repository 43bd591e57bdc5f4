// The search over the store against a plain search: a record is found
// when its case-folded handle or data, as text, contains the case-folded
// search text. The input's first line is the search text, then a handle
// line and a data line a record. The search runs on the kernel this
// process uses: SSE2 on x86, or the byte-at-a-time one with
// BREVLO_KERNELS=plain (the corpus is replayed under both).
#include "FuzzCheck.h"
#include "platform/TextCodec.h"
#include "store/CaseFold.h"
#include "store/Kernels.h"
#include "store/RecordSearch.h"
#include "store/RecordStore.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = bytes.split('\n');
    const QString text = TextCodec::decodeLine(lines.first());
    RecordStore store;
    for (qsizetype i = 1; i + 1 < lines.size() && store.RecordCount() < 500; i += 2)
        store.AppendRecord(TextCodec::decodeLine(lines[i]), TextCodec::decodeLine(lines[i + 1]));
    // A record replaced and one deleted, as the edit window does, so that
    // the columns' changes in place are searched too.
    if (store.RecordCount() >= 2) {
        store.ReplaceRecord(1, store.DataText(2), store.HandleText(1));
        store.DeleteRecord(store.RecordCount() / 2 + 1);
    }

    const RecordSearch search(store);
    const QString needle = foldCase(text);
    for (const RecordSearch::Field field :
         {RecordSearch::Field::Handle, RecordSearch::Field::Data, RecordSearch::Field::Both}) {
        QList<qint16> plain;
        if (!text.isEmpty()) {
            for (int n = 1; n <= store.RecordCount(); ++n) {
                const bool inHandle = field != RecordSearch::Field::Data
                    && foldCase(store.HandleText(n)).contains(needle);
                const bool inData = field != RecordSearch::Field::Handle
                    && foldCase(store.DataText(n)).contains(needle);
                if (inHandle || inData)
                    plain.append(qint16(n));
            }
        }
        const QList<qint16> found = search.find(text, field);
        // Compared element by element: QList's own comparison hands
        // memcmp a null pointer for an empty list, which the sanitizer
        // flags.
        FUZZ_CHECK(std::equal(found.begin(), found.end(), plain.begin(), plain.end()),
                   "%s, field %d: %lld found, %lld plainly", Kernels::name(Kernels::inUse()), int(field),
                   qlonglong(found.size()), qlonglong(plain.size()));
        // Typed on from the text without its last character.
        const QString shorter = text.left(text.size() - 1);
        const QList<qint16> narrowed = search.findWithin(search.find(shorter, field), shorter, text, field);
        FUZZ_CHECK(std::equal(narrowed.begin(), narrowed.end(), plain.begin(), plain.end()),
                   "%s, field %d: %lld narrowed, %lld plainly", Kernels::name(Kernels::inUse()), int(field),
                   qlonglong(narrowed.size()), qlonglong(plain.size()));
    }

    // A result line ("handle: data") names its record, or one that reads the
    // same without regard to case.
    for (int n = 1; n <= store.RecordCount() && n <= 20; ++n) {
        const QString line = store.HandleText(n) + QStringLiteral(": ") + store.DataText(n);
        const qint16 hit = search.findResultLine(line);
        FUZZ_CHECK(hit >= 1 && hit <= n, "record %d gives %d", n, int(hit));
        FUZZ_CHECK(foldCase(store.HandleText(hit) + QStringLiteral(": ") + store.DataText(hit)) == foldCase(line),
                   "record %d gives %d", n, int(hit));
    }
    return 0;
}
