#pragma once

#include <QByteArrayView>
#include <QString>

// The form in which texts are compared without regard to letter case.
// Qt's case folding leaves the capital I with a dot (U+0130) as it is,
// since its full folding takes two characters; it is folded to "i" here,
// so that "i" finds "İstanbul" and "İ" finds "istanbul". Every other
// letter folds as in Qt, one code point to one.
inline char32_t foldCodePoint(char32_t c)
{
    return c == 0x0130 ? U'i' : QChar::toCaseFolded(c);
}

inline QString foldCase(const QString &text)
{
    QString folded = text.toCaseFolded();
    if (folded.contains(QChar(0x0130)))
        folded.replace(QChar(0x0130), QLatin1Char('i'));
    return folded;
}

// What folding found out about a text it was not sure of.
struct FoldCheck
{
    bool utf8 = true;  // false: the text is not valid UTF-8, and what was written is void
    bool carriageReturn = false;  // the text holds a CR
};

// The same folding on UTF-8, written as UTF-8 to dst, which must have room
// for foldedSizeBound(text.size()) bytes; returns the end of what was
// written. ASCII goes a block of bytes at a time; other letters one by one.
// Bytes up to readableEnd (at or after the text's end) may be read, so the
// last block of a short text needs no byte-by-byte tail. Without check the
// text must be valid UTF-8; with it, it is checked as Qt's decoder would.
char *foldUtf8(QByteArrayView text, char *dst, const char *readableEnd = nullptr, FoldCheck *check = nullptr);

// A folded letter can take more bytes than the letter (U+023A, two bytes,
// folds to U+2C65, three), never more than half as many again; the fast
// path may write up to 64 bytes ahead of what it keeps.
constexpr qsizetype foldedSizeBound(qsizetype size)
{
    return size + size / 2 + 64;
}
