#pragma once

#include <QString>

// The instruction file and the cutting of one section out of it, apart
// from the window that shows it.
namespace InstructionText {
// Shown in place of a section when the instruction file is not there:
// 62 characters, no line end.
inline const QString MissingFileLine =
    QStringLiteral("*************  Unable to find instruction file.  *************");

// A marker counts only where it begins within this many characters of the
// text it is searched in; positions are held in 16 bits.
inline constexpr qsizetype MaxMarkerPosition = 32767;

// The whole text of the instruction file at `path`, its line ends kept.
// A file that is missing, or that is there but cannot be read, gives
// MissingFileLine.
QString readInstructionFile(const QString &path);

// The section of `text` that begins with the first `startMarker` and ends
// in front of the first `endMarker` behind it. Markers match exactly
// (case-sensitive). An empty marker, or one that does not occur, leaves
// that end of the text uncut; a marker that begins beyond
// MaxMarkerPosition leaves the whole text uncut.
QString cutSection(const QString &text, const QString &startMarker, const QString &endMarker);
}
