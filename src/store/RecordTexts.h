#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The texts of the record store's slots, held as UTF-8 in a few large
// blocks (the record file as it was read, and one block for each text the
// store was given since), so that loading makes no object per text and a
// save copies bytes. A copy costs next to nothing and keeps the texts as
// they are now, whatever changes the store afterwards: blocks are never
// changed once made, and the slot table is shared until one side changes.
class RecordTexts
{
public:
    qsizetype slotCount() const { return m_slots.size(); }

    QString handle(int n) const;
    QString data(int n) const;
    QByteArrayView handleBytes(int n) const
    {
        const Slot &s = m_slots.at(n);
        return QByteArrayView(s.handle, s.handleSize);
    }
    QByteArrayView dataBytes(int n) const
    {
        const Slot &s = m_slots.at(n);
        return QByteArrayView(s.data, s.dataSize);
    }

    // For the store and the file reader, which fill the slots. A block
    // given to keep() must not change afterwards; the texts a slot is set
    // to must lie in a kept block (or be empty).
    void keep(const QByteArray &block) { m_blocks.append(block); }
    // count slots, from 0: new ones empty. Reserves no more than asked.
    void resizeSlots(qsizetype count);
    void reserveSlots(qsizetype count) { m_slots.reserve(count); }
    void setHandle(int n, QByteArrayView text);
    void setData(int n, QByteArrayView text);
    // Slots n + 1 to last move down by one; slot last keeps its texts.
    void removeSlot(int n, int last);

private:
    // Where slot n's texts lie in the blocks.
    struct Slot
    {
        const char *handle = nullptr;
        qsizetype handleSize = 0;
        const char *data = nullptr;
        qsizetype dataSize = 0;
    };

    QList<Slot> m_slots;
    QList<QByteArray> m_blocks;
};
