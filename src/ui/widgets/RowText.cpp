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
}

namespace RowText {
QString firstLine(const QString &line)
{
    const qsizetype end = firstBreak(line);
    return end < 0 ? line : line.left(end) + kMoreLinesMarker;
}

QString drawn(const QString &line, const QFontMetrics &metrics, int width)
{
    // Cut as Qt cuts a text too wide for its place, and as the standard
    // delegate cuts a row's text.
    const QString shown = firstLine(line);
    const QString elided = metrics.elidedText(shown, Qt::ElideRight, qMax(width, 0));
    // A row too narrow even for the ellipsis still shows that text is there.
    return elided.isEmpty() && !shown.isEmpty() ? QString(QChar(0x2026)) : elided;
}
}
