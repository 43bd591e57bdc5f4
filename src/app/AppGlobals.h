#pragma once

#include <QString>

// The program's name, used in captions and messages.
inline const QString ProgramTitle = QStringLiteral("Brevlo");

// Set once during startup, only read afterwards. Both end in "/".
extern QString AppFolder;
extern QString WindowsFolder;
// "major.minor.revision" of this build, e.g. "2.2.0".
extern QString VersionText;

// Fills AppFolder and, through FindWindowsFolder, WindowsFolder.
void InitApplication();
void FindWindowsFolder();

// The version text of this build.
QString BuildVersionText();
