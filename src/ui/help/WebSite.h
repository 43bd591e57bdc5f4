#pragma once

#include <QString>

// The maker's home page: the scheme and the host, no path.
inline const QString HomePageAddress = QStringLiteral("http://www.brevlo.net");

// The home page address as the about box shows it: without its scheme.
QString homePageCaption();

// The browser's path out of the 255-character buffer that the association
// lookup fills (the path, a NUL, then what was there before): blanks
// trimmed from both ends, every NUL within the length taken then made a
// blank, and blanks trimmed again.
QString cleanExecutableBuffer(const QString &buffer);

// Starts the web browser, the program associated with "Pointer.html" in
// the program folder, on HomePageAddress. When there is no such program or
// it cannot be started, the program the user has chosen for http links is
// started instead; when that fails too, the user is told so and nothing
// else happens.
void OpenWebSite();

// The text of that message.
QString webSiteFailureText();
