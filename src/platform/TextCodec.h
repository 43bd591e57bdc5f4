#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace TextCodec {
// Text files are UTF-8, decoded line by line: a line that is valid UTF-8 is
// UTF-8, any other line is taken to be Windows-1252 (files brought over from
// Windows, or a line pasted in from one), so no character is lost. A UTF-8
// byte-order mark at the start is skipped, whatever follows it.
QString decode(const QByteArray &bytes);

// One line (or any part of one): UTF-8 when it is valid UTF-8, otherwise
// Windows-1252.
QString decodeLine(QByteArrayView line);

// The length of the byte-order marks at the start of bytes (0 when none).
qsizetype byteOrderMarkSize(QByteArrayView bytes);

// True when bytes are UTF-8 that Qt's decoder reads without error: no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(QByteArrayView bytes);

// Valid UTF-8 to text. Unlike QString::fromUtf8, a byte-order mark at the
// start is kept: inside a file it is part of the text.
QString fromUtf8(QByteArrayView bytes);

// Windows-1252 to text; bytes the code page leaves undefined keep their
// value as a code point, as Windows itself maps them.
QString decodeWindows1252(QByteArrayView bytes);
// The same, appended to out as UTF-8.
void appendWindows1252AsUtf8(QByteArrayView bytes, QByteArray &out);

QByteArray encode(const QString &text);  // UTF-8, no byte-order mark
}
