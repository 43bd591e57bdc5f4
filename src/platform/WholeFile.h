#pragma once

#include <QByteArray>
#include <QString>

namespace WholeFile {
// Writes a file whole: the bytes go to a temporary file beside it, which is
// flushed and renamed over the old file only when every byte was written.
// On any failure the old file stays as it was; why says what went wrong.
//
// QSaveFile alone is not enough: it buffers, and a write that fails only
// when the buffer is flushed (a full disk) still commits a short file.
bool write(const QString &path, const QByteArray &bytes, QString *why = nullptr);
}
