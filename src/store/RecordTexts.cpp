#include "store/RecordTexts.h"

#include "platform/TextCodec.h"

#include <algorithm>

QString RecordTexts::handle(int n) const
{
    return TextCodec::fromUtf8(handleBytes(n));
}

QString RecordTexts::data(int n) const
{
    return TextCodec::fromUtf8(dataBytes(n));
}

void RecordTexts::resizeSlots(qsizetype count)
{
    m_slots.resize(count);
}

void RecordTexts::setHandle(int n, QByteArrayView text)
{
    Slot &s = m_slots[n];
    s.handle = text.data();
    s.handleSize = text.size();
}

void RecordTexts::setData(int n, QByteArrayView text)
{
    Slot &s = m_slots[n];
    s.data = text.data();
    s.dataSize = text.size();
}

void RecordTexts::removeSlot(int n, int last)
{
    Q_ASSERT(n >= 0 && n <= last && last < m_slots.size());
    std::copy(m_slots.begin() + n + 1, m_slots.begin() + last + 1, m_slots.begin() + n);
}
