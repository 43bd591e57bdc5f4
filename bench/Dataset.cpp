/*
 * Builds the benchmarks' records from a pseudo-random generator with a constant seed. One
 * Generator serves a whole fill, so each text depends on the draws made before it, and an added,
 * dropped or reordered draw changes the records after it. The two shared stores are built on first
 * use and not deleted; the large one takes its handles and data from the small one, which it fills
 * first if need be.
 */
#include "Dataset.h"

#include "store/RecordStore.h"

#include <QRandomGenerator>
#include <QString>

namespace {
// Relative frequencies of a to z in English text, in tenths of a percent.
constexpr int kLetterWeights[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2,  8, 40, 24,
                                    67, 75, 19, 1,  60,  63, 91, 28, 10, 24, 2, 20, 1};
const QString kNonAscii = QStringLiteral("äöüßéèàçñøåÄÖÜÉÈÀÇÑØÅ");
const QString kPunctuation = QStringLiteral(".,-/:@()#+");

class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_rng(seed)
    {
        // The weights add up to 1003, not 1000, so the range to draw from is summed here.
        for (int w : kLetterWeights)
            m_total += w;
    }

    int between(int low, int high) { return low + int(m_rng.bounded(high - low + 1)); }

    QChar letter()
    {
        if (m_rng.bounded(100) < 3)
            return kNonAscii.at(int(m_rng.bounded(int(kNonAscii.size()))));
        // Walks the weights until the draw falls inside one. A pick of 100 loses 82 for a, then 15
        // for b, and the 3 left is below 28, so the letter is c.
        int pick = int(m_rng.bounded(m_total));
        int i = 0;
        while (pick >= kLetterWeights[i])
            pick -= kLetterWeights[i++];
        const QChar c(u'a' + i);
        return m_rng.bounded(100) < 25 ? c.toUpper() : c;
    }

    // Words of letters, separated by blanks; in data also digits and
    // punctuation.
    QString text(int length, bool data)
    {
        QString s;
        s.reserve(length);
        while (s.size() < length) {
            // One roll decides the kind of character. At the start or after a blank, a roll below
            // 14 falls through: to a digit in data, to a letter in a handle. So no text starts
            // with a blank or has two in a row, though it may end with one.
            const quint32 roll = m_rng.bounded(100);
            if (!s.isEmpty() && s.back() != u' ' && roll < 14)
                s += u' ';
            else if (data && roll < 22)
                s += QChar(u'0' + int(m_rng.bounded(10)));
            else if (data && roll < 25)
                s += kPunctuation.at(int(m_rng.bounded(int(kPunctuation.size()))));
            else
                s += letter();
        }
        return s;
    }

private:
    QRandomGenerator m_rng;
    int m_total = 0;
};
}

namespace Dataset {
void fill(RecordStore &store, int records)
{
    Generator g(0x42726576u);
    for (int i = 0; i < records; ++i) {
        // Handle and data are drawn in separate statements to fix their order; as arguments of one
        // call they could be evaluated either way round.
        const QString handle = g.text(g.between(8, 24), false);
        const QString data = g.text(g.between(20, 120), true);
        store.AppendRecord(handle, data);
    }
}

RecordStore &store()
{
    static RecordStore *filled = [] {
        auto *s = new RecordStore;
        fill(*s);
        return s;
    }();
    return *filled;
}

RecordStore &largeStore()
{
    static RecordStore *large = [] {
        const RecordStore &small = store();
        auto *s = new RecordStore;
        const int count = small.RecordCount();
        for (int n = 1; n <= count; ++n) {
            QString data;
            // Records count from 1, and k wraps from the last to the first: with 32767 records,
            // 32767 % 32767 + 1 is 1. The added blank makes data grow at every step, so the loop
            // ends even over empty texts.
            for (int k = n; data.size() < kLargeData; k = k % count + 1)
                data += small.DataText(k) + u' ';
            data.truncate(kLargeData);
            s->AppendRecord(small.HandleText(n), data);
        }
        return s;
    }();
    return *large;
}
}
