#pragma once

#include <QString>

// The system clipboard: on X11 the CLIPBOARD selection, which the running
// program serves to whoever pastes.
namespace Clipboard {
void clear();
void setText(const QString &text);
}
