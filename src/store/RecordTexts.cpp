#include "store/RecordTexts.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <mutex>
#include <vector>

// Every block that the texts, or any copy of them, were given. Copies may
// be read, and given blocks, on threads of their own.
struct RecordTexts::Blocks
{
    std::mutex lock;
    std::vector<QByteArray> kept;
};

QString RecordTexts::handle(int n) const
{
    return TextCodec::fromUtf8(handleBytes(n));
}

QString RecordTexts::data(int n) const
{
    return TextCodec::fromUtf8(dataBytes(n));
}

void RecordTexts::keep(const QByteArray &block)
{
    if (!m_blocks)
        m_blocks = std::make_shared<Blocks>();
    const std::lock_guard<std::mutex> hold(m_blocks->lock);
    m_blocks->kept.push_back(block);
}

void RecordTexts::resizeSlots(qsizetype count)
{
    Q_ASSERT(count >= 0);
    if (count < m_size) {
        // The slots left in the last chunk are emptied when the table grows
        // over them again.
        m_chunks.resize(chunksFor(count));
        m_size = count;
        return;
    }
    if (count == m_size)
        return;
    // The slots behind the last one in its chunk may hold texts from before
    // the table last shrank.
    if (const qsizetype used = m_size & (kChunkSlots - 1); used != 0) {
        Slot *entries = writableChunk(m_size >> kChunkBits);
        std::fill(entries + used, entries + std::min<qsizetype>(kChunkSlots, used + count - m_size), Slot());
    }
    const qsizetype chunks = chunksFor(count);
    m_chunks.reserve(chunks);
    while (m_chunks.size() < chunks)
        m_chunks.append(QSharedDataPointer<Chunk>(new Chunk));
    m_size = count;
}

void RecordTexts::setHandle(int n, QByteArrayView text)
{
    Slot &s = writableSlot(n);
    s.handle = text.data();
    s.handleSize = text.size();
}

void RecordTexts::setData(int n, QByteArrayView text)
{
    Slot &s = writableSlot(n);
    s.data = text.data();
    s.dataSize = text.size();
}

void RecordTexts::removeSlot(int n, int last)
{
    Q_ASSERT(n >= 0 && n <= last && last < m_size);
    // Chunk by chunk: each moves its own slots down and takes the first of
    // the next one into its last.
    const qsizetype lastChunk = last >> kChunkBits;
    for (qsizetype c = n >> kChunkBits; c <= lastChunk; ++c) {
        const qsizetype base = c << kChunkBits;
        const qsizetype from = std::max<qsizetype>(n, base) - base;
        const qsizetype to = std::min<qsizetype>(last, base + kChunkSlots - 1) - base;  // inclusive
        if (from == to && c == lastChunk)
            break;  // slot last keeps its texts
        Slot *entries = writableChunk(c);
        std::copy(entries + from + 1, entries + to + 1, entries + from);
        if (c < lastChunk)
            entries[kChunkSlots - 1] = slot(int(base + kChunkSlots));
    }
}

bool RecordTexts::sameSlots(const RecordTexts &other, qsizetype count) const
{
    if (count < 0 || count > m_size || count > other.m_size)
        return false;
    const auto same = [](const Slot &a, const Slot &b) {
        // An empty text may lie anywhere.
        return a.handleSize == b.handleSize && a.dataSize == b.dataSize
            && (a.handleSize == 0 || a.handle == b.handle) && (a.dataSize == 0 || a.data == b.data);
    };
    for (qsizetype c = 0; c < chunksFor(count); ++c) {
        const Chunk *mine = m_chunks.at(c).constData();
        const Chunk *theirs = other.m_chunks.at(c).constData();
        if (mine == theirs)
            continue;
        const qsizetype used = std::min<qsizetype>(kChunkSlots, count - (c << kChunkBits));
        if (!std::equal(mine->entries, mine->entries + used, theirs->entries, same))
            return false;
    }
    return true;
}
