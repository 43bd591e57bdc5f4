#include "store/SearchColumns.h"

#include "store/CaseFold.h"
#include "store/RecordTexts.h"

#include <QtGlobal>

#include <cstring>

void SearchColumns::reserveMore(qsizetype extra)
{
    const qsizetype want = m_used + extra + kPadding;
    if (m_text.size() >= want)
        return;
    if (m_text.capacity() < want) {
        QByteArray grown(qMax(want, m_text.capacity() + m_text.capacity() / 4), Qt::Uninitialized);
        std::memcpy(grown.data(), m_text.constData(), size_t(m_text.size()));
        m_text = std::move(grown);
    }
    m_text.resize(m_text.capacity());
}

void SearchColumns::startFilling(qsizetype expectedSize, int expectedCount)
{
    m_start.assign(1, 0);
    m_start.reserve(size_t(2 * expectedCount + 1));
    m_used = 0;
    m_text = QByteArray();
    // Folding keeps the size of ASCII and of nearly every other letter, so
    // the texts' own size, with a little to spare, is nearly always enough.
    m_text.reserve(expectedSize + expectedSize / 32 + kPadding);
    m_text.resize(m_text.capacity());
}

char *SearchColumns::openText(qsizetype bound)
{
    reserveMore(bound + 1);
    return m_text.data() + m_used;
}

void SearchColumns::closeText(char *end)
{
    // The end entry becomes this text's start, and a new end follows. A
    // handle is closed while the entries are odd in number: the columns'
    // start, then two for each record before it.
    *end = m_start.size() % 2 ? kHandleEnd : kRecordEnd;
    m_used = end + 1 - m_text.constData();
    m_start.push_back(m_used);
}

void SearchColumns::finishFilling()
{
    m_text.resize(m_used + kPadding);
    if (m_text.capacity() - m_text.size() > m_text.size() / 16)
        m_text.squeeze();
}

void SearchColumns::build(const RecordTexts &texts, int count)
{
    qsizetype raw = 0;
    for (int n = 1; n <= count; ++n)
        raw += texts.handleBytes(n).size() + texts.dataBytes(n).size() + 2;
    startFilling(raw, count);
    for (int n = 1; n <= count; ++n)
        append(texts.handleBytes(n), texts.dataBytes(n));
    finishFilling();
}

void SearchColumns::append(QByteArrayView handle, QByteArrayView data)
{
    closeText(foldUtf8(handle, openText(foldedSizeBound(handle.size()))));
    closeText(foldUtf8(data, openText(foldedSizeBound(data.size()))));
}

void SearchColumns::replace(int n, QByteArrayView handle, QByteArrayView data)
{
    QByteArray record(foldedSizeBound(handle.size()) + foldedSizeBound(data.size()) + 2, Qt::Uninitialized);
    char *const start = record.data();
    char *dst = foldUtf8(handle, start);
    *dst++ = kHandleEnd;
    const qsizetype handlePart = dst - start;
    dst = foldUtf8(data, dst);
    *dst++ = kRecordEnd;
    const qsizetype length = dst - start;

    const qsizetype begin = handleBegin(n);
    const qsizetype end = recordEnd(n);
    const qsizetype delta = length - (end - begin);
    if (delta > 0)
        reserveMore(delta);
    char *base = m_text.data();
    // What lies behind the record moves by the difference, nothing else.
    if (delta != 0)
        std::memmove(base + end + delta, base + end, size_t(m_used - end));
    std::memcpy(base + begin, start, size_t(length));
    m_start[size_t(2 * n - 1)] = begin + handlePart;
    m_used += delta;
    for (size_t i = size_t(2 * n); i < m_start.size(); ++i)
        m_start[i] += delta;
}

void SearchColumns::remove(int n)
{
    const qsizetype begin = handleBegin(n);
    const qsizetype end = recordEnd(n);
    char *base = m_text.data();
    std::memmove(base + begin, base + end, size_t(m_used - end));
    m_start.erase(m_start.begin() + (2 * n - 2), m_start.begin() + 2 * n);
    const qsizetype removed = end - begin;
    for (size_t i = size_t(2 * n - 2); i < m_start.size(); ++i)
        m_start[i] -= removed;
    m_used -= removed;
}
