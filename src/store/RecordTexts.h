#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <memory>

// The texts of the record store's slots, held as UTF-8 in a few large
// blocks (the record file as it was read, and one block for each text the
// store was given since), so that loading makes no object per text and a
// save copies bytes. A copy costs next to nothing and keeps the texts as
// they are now, whatever changes the store afterwards: blocks are never
// changed once made, and the slot table is shared until one side changes.
//
// The slot table is kept in chunks of a fixed number of slots, each shared
// between the copies until one of them changes a slot in it; the copy that
// changes it takes a chunk of its own. So an append or a replace after a
// copy copies one chunk, not the whole table, and releasing an old copy
// frees only the chunks that no one else holds. The blocks are shared by
// every copy and only ever grow.
class RecordTexts
{
public:
    // Slots in a chunk: a chunk is 16 KB.
    static constexpr int kChunkBits = 9;
    static constexpr int kChunkSlots = 1 << kChunkBits;

    qsizetype slotCount() const { return m_size; }

    QString handle(int n) const;
    QString data(int n) const;
    QByteArrayView handleBytes(int n) const
    {
        const Slot &s = slot(n);
        return QByteArrayView(s.handle, s.handleSize);
    }
    QByteArrayView dataBytes(int n) const
    {
        const Slot &s = slot(n);
        return QByteArrayView(s.data, s.dataSize);
    }

    // For the store and the file reader, which fill the slots. A block
    // given to keep() must not change afterwards; the texts a slot is set
    // to must lie in a kept block (or be empty). Blocks live as long as
    // the texts or any copy of them.
    void keep(const QByteArray &block);
    // count slots, from 0: new ones empty.
    void resizeSlots(qsizetype count);
    void reserveSlots(qsizetype count) { m_chunks.reserve(chunksFor(count)); }
    void setHandle(int n, QByteArrayView text);
    void setData(int n, QByteArrayView text);
    // Slots n + 1 to last move down by one; slot last keeps its texts.
    void removeSlot(int n, int last);

    // Whether slots 0 to count - 1 hold the same texts here as in other,
    // told by where the texts lie: a kept block never changes, so the
    // same place holds the same bytes. A text given again, even with the
    // same bytes, counts as another. False when either table is shorter.
    // Costs next to nothing for the chunks that the two tables share.
    bool sameSlots(const RecordTexts &other, qsizetype count) const;

private:
    // Where slot n's texts lie in the blocks.
    struct Slot
    {
        const char *handle = nullptr;
        qsizetype handleSize = 0;
        const char *data = nullptr;
        qsizetype dataSize = 0;
    };
    struct Chunk : QSharedData
    {
        Slot entries[kChunkSlots];
    };
    struct Blocks;

    static qsizetype chunksFor(qsizetype slotCount) { return (slotCount + kChunkSlots - 1) >> kChunkBits; }
    const Slot &slot(int n) const
    {
        Q_ASSERT(n >= 0 && n < m_size);
        return m_chunks.at(n >> kChunkBits)->entries[n & (kChunkSlots - 1)];
    }
    // Chunk c's slots, in a chunk that this table alone holds.
    Slot *writableChunk(qsizetype c) { return m_chunks[c]->entries; }
    Slot &writableSlot(int n)
    {
        Q_ASSERT(n >= 0 && n < m_size);
        return writableChunk(n >> kChunkBits)[n & (kChunkSlots - 1)];
    }

    QList<QSharedDataPointer<Chunk>> m_chunks;
    qsizetype m_size = 0;
    std::shared_ptr<Blocks> m_blocks;
};
