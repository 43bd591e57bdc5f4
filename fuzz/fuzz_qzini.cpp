// The window settings file QZ.ini, whatever it holds: at most four values
// come out, in their order, a refusal stops the reading, a window moved
// back into reach has its title bar on a screen, and what the program
// writes reads back as written.
#include "FuzzCheck.h"
#include "app/WindowSettings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    std::vector<std::pair<WindowSettings::Field, qint32>> values;
    const int applied = WindowSettings::apply(bytes, [&values](WindowSettings::Field field, qint32 value) {
        values.emplace_back(field, value);
        return true;
    });
    FUZZ_CHECK(applied >= 0 && applied <= 4 && std::size_t(applied) == values.size(), "%d applied", applied);
    for (std::size_t i = 0; i < values.size(); ++i)
        FUZZ_CHECK(int(values[i].first) == int(i), "field %zu", i);

    // The reader alone gives the same numbers.
    WindowSettings::Reader reader(bytes);
    for (int i = 0; i < applied; ++i) {
        qint32 value = 0;
        FUZZ_CHECK(reader.next(value) && value == values[size_t(i)].second, "value %d", i);
    }

    // Refused at the second value, the reading stops there.
    int asked = 0;
    const int stopped =
        WindowSettings::apply(bytes, [&asked](WindowSettings::Field, qint32) { return ++asked < 2; });
    FUZZ_CHECK(stopped == qMin(applied, 1) && asked == qMin(applied, 2), "%d applied, %d asked", stopped, asked);

    const QList<QRectF> screens{QRectF(0, 0, 19200, 15360), QRectF(19200, -2000, 28800, 16200)};
    const WindowSettings::Comeback back = WindowSettings::comeBack(bytes, screens, 1e6f);
    WindowSettings::comeBack(bytes, {}, 0);
    // A window moved back into reach has its title bar on a screen.
    if (back.moved && !back.asDesigned && applied >= 1 && values[0].second > 0) {
        const QRectF titleBar(back.left, back.top, values[0].second, WindowSettings::TitleBarHeight);
        bool reached = false;
        for (const QRectF &screen : screens)
            reached = reached || titleBar.intersects(screen);
        FUZZ_CHECK(reached, "moved to %g, %g", double(back.left), double(back.top));
    }

    // Four numbers taken from the input as the window reports them, written
    // and read back: the nearest whole twip of each.
    if (size >= 16) {
        float f[4];
        std::memcpy(f, data, sizeof f);
        bool usable = true;
        for (const float v : f)
            usable = usable && std::isfinite(v) && std::fabs(v) < 1e9f;
        if (usable) {
            const QByteArray file = WindowSettings::format(f[0], f[1], f[2], f[3]);
            std::vector<qint32> back;
            FUZZ_CHECK(WindowSettings::apply(file,
                                             [&back](WindowSettings::Field, qint32 v) {
                                                 back.push_back(v);
                                                 return true;
                                             })
                       == 4);
            for (int i = 0; i < 4; ++i)
                FUZZ_CHECK(std::fabs(double(back[size_t(i)]) - double(f[i])) <= 0.5, "%g came back as %d",
                           double(f[i]), back[size_t(i)]);
        }
    }
    return 0;
}
