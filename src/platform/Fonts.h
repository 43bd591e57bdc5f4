#pragma once

#include <QFont>
#include <QSize>

class QWidget;

// The windows were designed in "MS Sans Serif" 8.25 points, the Windows
// dialog font, and in "Arial" for the about box's title; their controls are
// placed to fit them. Linux has neither, and the usual stand-in (DejaVu
// Sans) is so much wider that captions would be cut off, so a font of the
// same metrics is asked for in their place.
//
// The fonts are set on the controls themselves, every attribute of them,
// never as the program's default font: a platform theme (qt6ct, KDE's)
// sets the default font of every program after it has started, and a
// control that only inherited its font would take that one, larger or
// wider, and be cut off. Scaling (Xft.dpi, QT_SCALE_FACTOR) still makes
// everything larger together, fonts and places alike.
namespace Fonts {
// Registers the stand-ins for the design's font families. Asking for a
// design font does this as well; calling it more than once does no harm.
void useDesignedFonts();

// A design font, with every attribute fixed, so that nothing of it is
// taken from the default font.
QFont designFont(const QString &family, double points, bool bold = false, bool underline = false);
// "MS Sans Serif" 8.25, the controls' default font.
QFont controlFont(bool bold = false);

// Gives `window` and every control in it that has no font of its own
// `font`, the menus below its menu bar included.
void setOnControls(QWidget *window, const QFont &font);

// How much wider and higher `control` must be for its caption to show
// whole in its font (a label's text, a button's or option's caption, a
// frame's title, the text of a read-only box that shows a notice); no
// more than 0 either way when it fits.
QSize captionShortfall(const QWidget *control);

// Grows `control` by that shortfall, its left and top staying where they
// are, so that a caption that a stand-in font makes wider than designed is
// never cut off.
void growToCaption(QWidget *control);
}
