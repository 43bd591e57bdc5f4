#pragma once

#include "store/RecordTexts.h"
#include "store/SearchColumns.h"

#include <QByteArray>
#include <QString>

// The record file's format: line 1 the count in the print form for numbers
// (" 2 "), then a handle line and a data line per record, every line ended
// by CR LF, text in UTF-8. A line break inside a text is kept on its line as
// a lone LF, since only CR LF ends a line.
namespace RecordFile {
constexpr int MaxRecords = 32767;

struct Parsed
{
    // Slot n holds record n, slot 0 is empty. The texts lie in the file's
    // own bytes wherever a line is UTF-8 as it stands.
    RecordTexts texts;
    // Records 1 to count folded, built in the same pass over the bytes,
    // unless columnsBuilt is false: then they are left to be built.
    SearchColumns columns;
    bool columnsBuilt = true;
    int count = 0;  // the records read
    bool damaged = false;  // the file did not read back whole
    QString problem;  // what was wrong, for the user
};

// Whether parse() folds the texts into search columns as it goes, or
// leaves them to SearchColumns::build() from the texts it read: that fills
// the columns' pages later, when they cost the start of the program nothing.
enum class Columns { Now, Later };

// bytes must own its data: the texts keep pointing into it.
Parsed parse(const QByteArray &bytes, Columns columns = Columns::Now);

// The print form of a non-negative count: blank, digits, blank.
QByteArray countLine(int count);

// Texts entering the store keep their line breaks as LF.
QString normalizeLineBreaks(QString text);
}
