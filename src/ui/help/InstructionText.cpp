#include "ui/help/InstructionText.h"

#include "platform/FileExists.h"
#include "platform/TextCodec.h"

#include <QFile>

namespace {
constexpr qsizetype kTooFar = -2;

// The 0-based index of the first `marker` in `text`; -1 when it does not
// occur, kTooFar when it begins beyond what a 16-bit position can count.
qsizetype findMarker(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker, 0, Qt::CaseSensitive);
    if (at >= 0 && at + 1 > InstructionText::MaxMarkerPosition)
        return kTooFar;
    return at;
}
}

namespace InstructionText {
QString readInstructionFile(const QString &path)
{
    if (!FileExists(path))
        return MissingFileLine;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return MissingFileLine;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return MissingFileLine;
    return TextCodec::decode(bytes);
}

QString cutSection(const QString &text, const QString &startMarker, const QString &endMarker)
{
    // A marker found too far in to be counted leaves the text whole.
    QString section = text;
    if (!startMarker.isEmpty()) {
        const qsizetype at = findMarker(section, startMarker);
        if (at == kTooFar)
            return text;
        if (at >= 0)
            section.remove(0, at);
    }
    if (!endMarker.isEmpty()) {
        const qsizetype at = findMarker(section, endMarker);
        if (at == kTooFar)
            return text;
        if (at >= 0)
            section.truncate(at);
    }
    return section;
}
}
