#include "store/SearchColumns.h"

#include "store/CaseFold.h"
#include "store/RecordTexts.h"

#include <QtGlobal>

#include <cstring>

void SearchColumns::reserveMore(qsizetype extra)
{
    const qsizetype used = size();
    const qsizetype want = used + extra + kPadding;
    if (m_text.capacity() < want)
        m_text.reserve(qMax(want, m_text.capacity() + m_text.capacity() / 2));
    m_text.resize(want);
}

void SearchColumns::build(const RecordTexts &texts, int count)
{
    m_start.assign(size_t(2 * count), 0);
    // Folding keeps the size of ASCII and of nearly every other letter, so
    // the texts' own size, with a little to spare, is nearly always enough.
    qsizetype raw = 0;
    for (int n = 1; n <= count; ++n)
        raw += texts.handleBytes(n).size() + texts.dataBytes(n).size() + 2;
    m_text = QByteArray();
    m_text.reserve(raw + raw / 32 + kPadding);
    m_text.resize(kPadding);

    qsizetype used = 0;
    for (int n = 1; n <= count; ++n) {
        const QByteArrayView h = texts.handleBytes(n);
        const QByteArrayView d = texts.dataBytes(n);
        const qsizetype bound = foldedSizeBound(h.size()) + foldedSizeBound(d.size()) + 2;
        if (used + bound + kPadding > m_text.size()) {
            if (used + bound + kPadding > m_text.capacity())
                m_text.reserve(qMax(used + bound + kPadding, m_text.capacity() + m_text.capacity() / 4));
            m_text.resize(m_text.capacity());
        }
        char *base = m_text.data();
        m_start[size_t(2 * n - 2)] = used;
        char *dst = foldUtf8(h, base + used);
        *dst++ = kSeparator;
        m_start[size_t(2 * n - 1)] = dst - base;
        dst = foldUtf8(d, dst);
        *dst++ = kSeparator;
        used = dst - base;
    }
    m_text.resize(used + kPadding);
    if (m_text.capacity() - m_text.size() > m_text.size() / 16)
        m_text.squeeze();
}

void SearchColumns::append(QByteArrayView handle, QByteArrayView data)
{
    const qsizetype used = size();
    reserveMore(foldedSizeBound(handle.size()) + foldedSizeBound(data.size()) + 2);
    char *base = m_text.data();
    char *dst = foldUtf8(handle, base + used);
    *dst++ = kSeparator;
    m_start.push_back(used);
    m_start.push_back(dst - base);
    dst = foldUtf8(data, dst);
    *dst++ = kSeparator;
    m_text.resize(dst - base + kPadding);
}

void SearchColumns::replace(int n, QByteArrayView handle, QByteArrayView data)
{
    QByteArray record(foldedSizeBound(handle.size()) + foldedSizeBound(data.size()) + 2, Qt::Uninitialized);
    char *const start = record.data();
    char *dst = foldUtf8(handle, start);
    *dst++ = kSeparator;
    const qsizetype handlePart = dst - start;
    dst = foldUtf8(data, dst);
    *dst++ = kSeparator;
    const qsizetype length = dst - start;

    const qsizetype used = size();
    const qsizetype begin = handleBegin(n);
    const qsizetype end = recordEnd(n);
    const qsizetype delta = length - (end - begin);
    if (delta > 0)
        reserveMore(delta);
    char *base = m_text.data();
    // What lies behind the record moves by the difference, nothing else.
    if (delta != 0)
        std::memmove(base + end + delta, base + end, size_t(used - end));
    std::memcpy(base + begin, start, size_t(length));
    m_start[size_t(2 * n - 1)] = begin + handlePart;
    for (size_t i = size_t(2 * n); i < m_start.size(); ++i)
        m_start[i] += delta;
    m_text.resize(used + delta + kPadding);
}

void SearchColumns::remove(int n)
{
    const qsizetype used = size();
    const qsizetype begin = handleBegin(n);
    const qsizetype end = recordEnd(n);
    char *base = m_text.data();
    std::memmove(base + begin, base + end, size_t(used - end));
    m_start.erase(m_start.begin() + (2 * n - 2), m_start.begin() + 2 * n);
    const qsizetype removed = end - begin;
    for (size_t i = size_t(2 * n - 2); i < m_start.size(); ++i)
        m_start[i] -= removed;
    m_text.resize(used - removed + kPadding);
}
