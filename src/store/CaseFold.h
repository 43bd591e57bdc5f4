#pragma once

#include <QString>

// The form in which texts are compared without regard to letter case.
// Qt's case folding leaves the capital I with a dot (U+0130) as it is,
// since its full folding takes two characters; it is folded to "i" here,
// so that "i" finds "İstanbul" and "İ" finds "istanbul". Every other
// letter folds as in Qt, and the length never changes.
inline QString foldCase(const QString &text)
{
    QString folded = text.toCaseFolded();
    if (folded.contains(QChar(0x0130)))
        folded.replace(QChar(0x0130), QLatin1Char('i'));
    return folded;
}
