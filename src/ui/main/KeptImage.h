#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStyle>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

class QStyleOption;
class QWidget;

// Drawing a widget's part from an image kept from an earlier paint, where
// the copy has the very pixels the style would draw in place.

// The colour a widget is drawn over where nothing but one opaque colour
// lies under it: its own background, or else the first of its parents that
// fills one, every widget between them a plain QWidget, which draws
// nothing. What the widget draws over that colour in an image then has the
// very pixels it draws in place; drawn over nothing, its antialiased edges
// would round differently. Invalid where the colour under it is not known.
QColor colourUnder(const QWidget *widget);

// How an image of rect (in the painter's coordinates) is to be made so that
// drawn there it gives what painter would draw for widget in place.
struct KeptImagePlace
{
    qreal ratio = 1;  // device pixels per pixel
    QSize pixels;  // the image's size in device pixels
    QImage::Format format = QImage::Format_Invalid;  // the window's own
    QColor under;  // to fill the image with before drawing on it
};

// Where such an image fits: painter draws onto widget's window as the
// window draws itself (not a grab or a print, which may draw over
// anything), plainly (no opacity, no other composition), moves by whole
// device pixels and scales by the device's ratio alone, and one opaque
// colour lies under widget. Otherwise nothing: draw in place.
std::optional<KeptImagePlace> keptImagePlace(const QPainter &painter, const QWidget *widget, const QRect &rect);

// An image for place, filled with the colour under it, for the style to
// draw on as it would on the window.
QImage blankImage(const KeptImagePlace &place);

// What every kept look follows from besides the options of its own kind:
// the option's size, state, direction and colours, the font, the
// painter's hints and the place the image goes to.
struct KeptImageKey
{
    QSize size;
    QStyle::State state;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    qint64 palette = 0;
    QPalette::ColorGroup group = QPalette::Normal;
    QFont font;
    QPainter::RenderHints hints;
    qreal ratio = 1;
    QImage::Format format = QImage::Format_Invalid;
    QRgb under = 0;
    bool operator==(const KeptImageKey &) const = default;
};

KeptImageKey keptImageKey(const QStyleOption &option, const QFont &font, const QPainter &painter,
                          const KeptImagePlace &place);

// The images of the last few looks a widget took, each under all that its
// pixels follow from (Look, compared with ==): a widget goes back and forth
// between a few looks (with and without the focus, pressed and released),
// and none of them is drawn anew on its way back.
template <class Look> class KeptLooks
{
public:
    explicit KeptLooks(std::size_t most)
        : m_most(most)
    {
    }

    // The image kept for look, or null; the look found becomes the last used.
    const QImage *find(const Look &look)
    {
        const auto found =
            std::find_if(m_kept.begin(), m_kept.end(), [&look](const Kept &k) { return k.look == look; });
        if (found == m_kept.end())
            return nullptr;
        std::rotate(m_kept.begin(), found, found + 1);
        return &m_kept.front().image;
    }

    // Keeps image for look, in the place of the look unused longest once
    // as many as it keeps are kept.
    const QImage &keep(const Look &look, QImage image)
    {
        if (m_kept.size() >= m_most)
            m_kept.pop_back();
        m_kept.insert(m_kept.begin(), Kept{look, std::move(image)});
        return m_kept.front().image;
    }

    // The image kept for look, or else the one draw(QPainter &) draws now
    // on a blank image for place, with the hints of the painter it goes
    // to, kept from then on.
    template <class Draw>
    const QImage &keptOrDrawn(const Look &look, const KeptImagePlace &place, QPainter::RenderHints hints,
                              Draw &&draw)
    {
        if (const QImage *kept = find(look))
            return *kept;
        QImage image = blankImage(place);
        {
            QPainter onImage(&image);
            onImage.setRenderHints(hints);
            draw(onImage);
        }
        return keep(look, std::move(image));
    }

    void clear() { m_kept.clear(); }

private:
    struct Kept
    {
        Look look;
        QImage image;
    };

    std::size_t m_most;
    std::vector<Kept> m_kept;  // the look used last first
};
