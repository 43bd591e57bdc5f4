#pragma once

#include <QIcon>

// The program's icon, drawn at every size of the hicolor theme from 16 to
// 256 pixels, so that the window system picks a sharp one for any size and
// any device pixel ratio.
QIcon ProgramIcon();
