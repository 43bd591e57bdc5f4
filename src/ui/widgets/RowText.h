#pragma once

#include <QString>

class QFontMetrics;

// What a list row shows of a result line. A row is one line high: a text
// that holds a line break shows its first line and a marker that more
// follows, and a line wider than the row ends with an ellipsis. The line
// itself, which is selected, copied and printed, stays whole.
namespace RowText {
// Put after the first line of a text that goes on below it.
inline const QString kMoreLinesMarker = QStringLiteral(" \u2026");

// The line unchanged when it holds no line break; otherwise its first line
// and the marker.
QString firstLine(const QString &line);

// The text drawn in a row width pixels wide: the first line with its
// marker, ending in an ellipsis where it is wider than the row.
QString drawn(const QString &line, const QFontMetrics &metrics, int width);
}
