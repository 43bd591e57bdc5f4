#pragma once

#include <QByteArray>
#include <QString>

namespace TextCodec {
// Text files are UTF-8. A file that is not valid UTF-8 is taken to be
// Windows-1252 (files brought over from Windows), so no character is lost;
// a UTF-8 byte-order mark at the start is skipped.
QString decode(const QByteArray &bytes);

// Windows-1252 to text; bytes the code page leaves undefined keep their
// value as a code point, as Windows itself maps them.
QString decodeWindows1252(const QByteArray &bytes);

QByteArray encode(const QString &text);  // UTF-8, no byte-order mark
}
