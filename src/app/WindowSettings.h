#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>

class QWidget;

// The window settings file "QZ.ini" in the program folder: the main
// window's width, height, top and left in twips, one number a line in the
// print form, then ten reserved lines "0"; every line ends in CR LF. The
// width and height are the ones the layout rules work with (the client
// area below the menu bar plus the designed frame, WindowGeometry's layout
// size), so that one file gives one client area under every window
// manager's frame; the top and left are the real outer corner.
namespace WindowSettings {
// The four values in the order the file holds them.
enum class Field { Width, Height, Top, Left };

// The print form of a number: a blank (or the minus sign), the digits, a
// blank, CR LF. The window reports twips as single-precision numbers; the
// nearest whole twip is written, so that the reader gets back exactly what
// was written.
QByteArray numberLine(float value);

// The whole file for these values.
QByteArray format(float width, float height, float top, float left);

// The four values in the file's order: width, height, top, left.
using Values = std::array<float, 4>;

// What a window shows for a value set on it, in twips: the nearest whole
// pixel at twipsPerPixel. For a size, of the value less `allowance` (the
// frame the layout size counts) and not below nothing, the allowance added
// back; for a place (no allowance), of the value itself.
float shownAs(qint32 value, double twipsPerPixel, std::optional<float> allowance = {});

// The file's first four numbers, as the reader gives them; none where
// it holds fewer.
std::optional<std::array<qint32, 4>> fourValues(const QByteArray &bytes);

// The values to write at the end. A file's values need not be whole
// pixels at this screen's density (one written at another, or by hand):
// where the window still shows every value just as setting the one read
// gave it (neither moved nor resized since), the values read are written
// back, so the file stays as it was; otherwise the window's own. `read`
// is empty where the file gave no four values, or where its place was
// moved into reach. A value the window refused or raised to its minimum
// shows otherwise than the one read, and so gives the window's own. The allowances are those of shownAs for the
// width and height.
Values valuesToWrite(const std::optional<std::array<qint32, 4>> &read, const Values &shown, double twipsPerPixel,
                     float allowanceWidth, float allowanceHeight);

// Free-format number input over the file's bytes: blanks and line ends
// ahead of a number are skipped, the number ends at a blank, a comma or the
// end of its line, and one comma behind it is taken as its separator.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes);

    // The next number as a 32-bit signed integer, a fraction rounded to the
    // nearest whole number (halves to the even one). False, with nothing
    // read, where there is no further number or the field is not a number
    // that 32 bits hold.
    bool next(qint32 &value);

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Reads the four numbers in turn and hands each to apply before the next
// is read. Stops at the first field that is not a usable number, or that
// apply refuses (it gives false): the values applied before stay applied.
// Gives how many values were applied; what follows the fourth is not read.
int apply(const QByteArray &bytes, const std::function<bool(Field, qint32)> &apply);

// The title bar that a saved place must leave on a screen for the window to
// be reached: the top of the outer rectangle, as tall as the border and
// caption of the platform the window was designed for (4 + 19 pixels at 15
// twips a pixel). A taller title bar only shows more of itself.
constexpr float TitleBarHeight = 345;

// How the saved values come back.
struct Comeback
{
    // A width or height beyond what the window system holds: the window
    // comes back at its designed place and size.
    bool asDesigned = false;
    // No part of the title bar would lie on any screen: the saved size
    // comes back, and the place moves to top and left below.
    bool moved = false;
    float top = 0, left = 0;
};

// Decides for the file's values and the screens' rectangles (all in
// twips): a window partly off the screens comes back exactly where it was;
// one whose title bar would lie on none of them is moved onto the screen
// nearest to it, as little as brings it wholly onto that screen (its top
// left corner onto the screen where the window is larger).
Comeback comeBack(const QByteArray &bytes, const QList<QRectF> &screens, float maximumSize);
}

// Applies the saved width, height, top and left to the main window, if the
// file is there. A file that gives fewer than four usable numbers leaves
// the rest as designed; a saved place out of reach is brought into reach
// (comeBack); nothing is reported.
void LoadWindowSettings(QWidget *mainWindow);

// Writes the main window's normal-state width, height, top and left. A
// failure is silent and leaves any earlier file as it was.
void SaveWindowSettings(QWidget *mainWindow);
