#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The record file's format: line 1 the count in the print form for numbers
// (" 2 "), then a handle line and a data line per record, every line ended
// by CR LF, text in UTF-8. A line break inside a text is kept on its line as
// a lone LF, since only CR LF ends a line.
namespace RecordFile {
constexpr int MaxRecords = 32767;

struct Parsed
{
    QList<QString> handles;  // record n at index n - 1
    QList<QString> data;
    bool damaged = false;    // the file did not read back whole
    QString problem;         // what was wrong, for the user
};

Parsed parse(const QByteArray &bytes);

// The print form of a non-negative count: blank, digits, blank.
QByteArray countLine(int count);

// Texts entering the store keep their line breaks as LF.
QString normalizeLineBreaks(QString text);
}
