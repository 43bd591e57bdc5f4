#include "app/WindowSettings.h"

#include "platform/FileExists.h"
#include "platform/Folders.h"
#include "platform/Logging.h"
#include "platform/Twips.h"
#include "platform/WholeFile.h"
#include "platform/WindowGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The settings file as it was read at the start, so that one another
// program wrote meanwhile is kept rather than written over at the end.
WholeFile::Stamp g_settingsRead;
// The four values the file gave, where it gave four and they were not
// moved into reach.
std::optional<std::array<qint32, 4>> g_valuesRead;

QString settingsPath()
{
    // Built afresh each time: the program folder as the system reports it.
    return Folders::programFolderPath() + QStringLiteral("/QZ.ini");
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number: an optional sign, digits with an optional fraction,
// an optional exponent. Nothing else may stand in the field.
bool parseNumber(const QByteArray &field, double &value)
{
    qsizetype i = 0;
    const qsizetype n = field.size();
    if (i < n && (field[i] == '+' || field[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(field[i]))
        ++i, ++digits;
    if (i < n && field[i] == '.') {
        ++i;
        while (i < n && isDigit(field[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (field[i] == 'e' || field[i] == 'E')) {
        ++i;
        if (i < n && (field[i] == '+' || field[i] == '-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(field[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    value = QByteArray(field).toDouble(&ok);
    return ok && std::isfinite(value);
}
}

namespace WindowSettings {
QByteArray numberLine(float value)
{
    double whole = std::nearbyint(double(value));
    if (whole == 0)
        whole = 0;  // no "-0"
    const QByteArray digits = QByteArray::number(std::fabs(whole), 'f', 0);
    return (whole < 0 ? QByteArray("-") : QByteArray(" ")) + digits + " \r\n";
}

QByteArray format(float width, float height, float top, float left)
{
    QByteArray out;
    out += numberLine(width);
    out += numberLine(height);
    out += numberLine(top);
    out += numberLine(left);
    for (int i = 0; i < 10; ++i)
        out += "0\r\n";
    return out;
}

float shownAs(qint32 value, double twipsPerPixel, std::optional<float> allowance)
{
    // As the window is given the value and reports it back: the float
    // value to pixels, the pixels to float twips.
    const float frame = allowance.value_or(0.0f);
    float twips = float(value) - frame;
    if (allowance)
        twips = std::max(0.0f, twips);
    const double pixels = std::round(double(twips) / twipsPerPixel);
    return static_cast<float>(pixels * twipsPerPixel) + frame;
}

std::optional<std::array<qint32, 4>> fourValues(const QByteArray &bytes)
{
    Reader reader(bytes);
    std::array<qint32, 4> values{};
    for (qint32 &value : values) {
        if (!reader.next(value))
            return std::nullopt;
    }
    return values;
}

Values valuesToWrite(const std::optional<std::array<qint32, 4>> &read, const Values &shown, double twipsPerPixel,
                     float allowanceWidth, float allowanceHeight)
{
    if (!read)
        return shown;
    const std::array<std::optional<float>, 4> allowances = {allowanceWidth, allowanceHeight, {}, {}};
    Values kept;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (shownAs((*read)[i], twipsPerPixel, allowances[i]) != shown[i])
            return shown;  // moved or resized since
        kept[i] = float((*read)[i]);
    }
    return kept;
}

Reader::Reader(const QByteArray &bytes)
    : m_bytes(bytes)
{
    if (m_bytes.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
}

bool Reader::next(qint32 &value)
{
    qsizetype pos = m_pos;
    const qsizetype n = m_bytes.size();
    while (pos < n && (isBlank(m_bytes[pos]) || isLineEnd(m_bytes[pos])))
        ++pos;
    const qsizetype start = pos;
    while (pos < n && !isBlank(m_bytes[pos]) && !isLineEnd(m_bytes[pos]) && m_bytes[pos] != ',')
        ++pos;
    double number = 0;
    if (!parseNumber(m_bytes.mid(start, pos - start), number))
        return false;
    const double whole = std::nearbyint(number);
    if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
        return false;
    // The separator: blanks, then at most one comma.
    while (pos < n && isBlank(m_bytes[pos]))
        ++pos;
    if (pos < n && m_bytes[pos] == ',')
        ++pos;
    m_pos = pos;
    value = static_cast<qint32>(whole);
    return true;
}

int apply(const QByteArray &bytes, const std::function<bool(Field, qint32)> &applyValue)
{
    static constexpr Field order[] = {Field::Width, Field::Height, Field::Top, Field::Left};
    Reader reader(bytes);
    int applied = 0;
    for (const Field field : order) {
        qint32 value = 0;
        if (!reader.next(value) || !applyValue(field, value))
            break;
        ++applied;
    }
    return applied;
}

namespace {
// How far apart two rectangles lie: nothing where they touch or overlap.
double distance(const QRectF &a, const QRectF &b)
{
    const double dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
    const double dy = std::max({0.0, b.top() - a.bottom(), a.top() - b.bottom()});
    return std::hypot(dx, dy);
}

// The start of a span `length` long moved as little as brings it into
// [from, from + room]; its start goes to `from` where it is longer.
double intoSpan(double start, double length, double from, double room)
{
    return std::clamp(start, from, std::max(from, from + room - length));
}
}

Comeback comeBack(const QByteArray &bytes, const QList<QRectF> &screens, float maximumSize)
{
    Reader reader(bytes);
    qint32 values[4] = {};
    int count = 0;
    while (count < 4 && reader.next(values[count]))
        ++count;
    const qint32 width = values[0], height = values[1], top = values[2], left = values[3];
    Comeback back;
    if ((count > 0 && width > maximumSize) || (count > 1 && height > maximumSize)) {
        back.asDesigned = true;
        return back;
    }
    // Without a place of its own, or a width (a negative one is refused
    // before the place is read), the place is the designed one, or partly so.
    if (count < 4 || screens.isEmpty() || width <= 0)
        return back;
    const QRectF titleBar(left, top, width, TitleBarHeight);
    const QRectF *nearest = nullptr;
    for (const QRectF &screen : screens) {
        if (titleBar.intersects(screen))
            return back;
        if (!nearest || distance(titleBar, screen) < distance(titleBar, *nearest))
            nearest = &screen;
    }
    back.moved = true;
    back.left = float(intoSpan(left, width, nearest->left(), nearest->width()));
    back.top = float(intoSpan(top, std::max<double>(height, TitleBarHeight), nearest->top(), nearest->height()));
    return back;
}
}

void LoadWindowSettings(QWidget *mainWindow)
{
    // Followed from the start, so that its normal geometry is known at the
    // end whether or not a file gives it one.
    WindowGeometry::follow(mainWindow);
    const QString path = settingsPath();
    // What an interrupted save of the file left beside it goes first; a
    // version of another program's that it was swapping out stays.
    for (const QString &kept : WholeFile::keepInterruptedSwapsOf(path))
        qCWarning(lcFiles) << "An interrupted save of QZ.ini left a version of it, kept as" << kept;
    WholeFile::removeLeftoversOf(path);
    g_settingsRead = WholeFile::Stamp::missing();
    g_valuesRead.reset();
    if (!FileExists(path))
        return;
    // The file is a few dozen bytes; a larger one is still read only as far
    // as its fourth number needs.
    const WholeFile::Contents file = WholeFile::read(path, 64 * 1024);
    g_settingsRead = file.outcome == WholeFile::Contents::Outcome::Read && file.whole ? file.stamp
                                                                                      : WholeFile::Stamp();
    if (file.outcome != WholeFile::Contents::Outcome::Read)
        return;
    const QByteArray &bytes = file.bytes;

    const WindowSettings::Comeback back =
        WindowSettings::comeBack(bytes, WindowGeometry::screens(), WindowGeometry::maximumSize());
    if (back.asDesigned)
        return;

    WindowSettings::apply(bytes, [mainWindow, back](WindowSettings::Field field, qint32 value) {
        switch (field) {
        case WindowSettings::Field::Width:
            return WindowGeometry::setLayoutWidth(mainWindow, float(value));
        case WindowSettings::Field::Height:
            return WindowGeometry::setLayoutHeight(mainWindow, float(value));
        case WindowSettings::Field::Top:
            return WindowGeometry::setOuterTop(mainWindow, back.moved ? back.top : float(value));
        case WindowSettings::Field::Left:
            return WindowGeometry::setOuterLeft(mainWindow, back.moved ? back.left : float(value));
        }
        return false;
    });
    // Written back at the end while the window still shows them so.
    if (!back.moved)
        g_valuesRead = WindowSettings::fourValues(bytes);
}

void SaveWindowSettings(QWidget *mainWindow)
{
    // A minimised or maximised window is saved at its normal size and place,
    // so that it never comes back as an icon or beyond the screen.
    // A failure is silent: the earlier file stays as it was. Something that
    // is no regular file in its place (a link to /dev/null, say, to keep no
    // settings) is never written, and is no failure worth a word either.
    const WindowGeometry::LayoutSize size = WindowGeometry::normalLayoutSize(mainWindow);
    const WindowGeometry::Outer place = WindowGeometry::normalOuter(mainWindow);
    // The main window has a menu bar, which its layout height counts.
    const WindowSettings::Values values = WindowSettings::valuesToWrite(
        g_valuesRead, {size.width, size.height, place.top, place.left}, Twips::perPixel(),
        WindowGeometry::AllowanceWidth, WindowGeometry::AllowanceMenuHeight);
    WholeFile::Replacement replacement;
    replacement.expected = g_settingsRead;
    if (WholeFile::write(settingsPath(), WindowSettings::format(values[0], values[1], values[2], values[3]),
                         nullptr, &g_settingsRead, &replacement)
        && !replacement.keptAs.isEmpty())
        qCWarning(lcFiles) << "QZ.ini had been changed by another program; that version is kept as"
                           << replacement.keptAs.join(QStringLiteral(", "));
}
