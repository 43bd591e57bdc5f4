#include "ui/widgets/RowText.h"

#include <QFontMetrics>

namespace {
// A text is cut at any of the breaks a text layout would start a new line
// at, not only at the line feed that the record file keeps.
qsizetype firstBreak(const QString &text)
{
    const qsizetype size = text.size();
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = c[i].unicode();
        if (u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029')
            return i;
    }
    return -1;
}

// Of a long text only what can show is measured: no character is narrower
// than a pixel, so what lies beyond width + 1 characters never shows.
QString visiblePart(const QString &text, int width)
{
    qsizetype keep = qMax(width, 0) + 1;
    if (text.size() <= keep)
        return text;
    if (text.at(keep - 1).isHighSurrogate())
        ++keep;
    return text.left(keep);
}
}

namespace RowText {
QString firstLine(const QString &line)
{
    const qsizetype end = firstBreak(line);
    return end < 0 ? line : line.left(end) + kMoreLinesMarker;
}

QString drawn(const QString &line, const QFontMetrics &metrics, int width)
{
    const QString shown = firstLine(line);
    const QString part = visiblePart(shown, width);
    if (part.size() == shown.size() && metrics.horizontalAdvance(part) <= width)
        return shown;
    const QString elided = metrics.elidedText(part, Qt::ElideRight, qMax(width, 0));
    // A row too narrow even for the ellipsis still shows that text is there.
    return elided.isEmpty() ? QString(QChar(0x2026)) : elided;
}
}
