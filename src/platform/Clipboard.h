#pragma once

#include <QString>

// The system clipboard: on X11 the CLIPBOARD selection, which the running
// program serves to whoever pastes.
namespace Clipboard {
void clear();
void setText(const QString &text);

// For the end of the program. While the program still owns the clipboard
// and no clipboard manager runs to take the text over as the program ends,
// the clipboard keeper of the helper folder is started with the text on
// its standard input and takes the clipboard over, so that the text can
// still be pasted after the program has ended, until another program takes
// the clipboard. Returns once the keeper has the clipboard (or at the
// latest after a short wait); nothing is reported. Does nothing where the
// program does not own the clipboard, or not on X11.
void keepTextAfterEnd();
}
