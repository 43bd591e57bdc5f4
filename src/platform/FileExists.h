#pragma once

#include <QString>

// Tells whether a file of this path exists. Never fails and reports
// nothing: a regular file counts, hidden (dot-file) or read-only; a folder
// does not.
bool FileExists(QString path);
