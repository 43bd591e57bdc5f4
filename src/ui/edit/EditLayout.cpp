#include "ui/edit/EditLayout.h"

#include <cmath>

namespace EditLayout {
namespace {
// A size the window system would refuse is skipped, and the control keeps
// what it had.
void setSize(float &target, float value)
{
    if (value >= 0)
        target = value;
}

constexpr float kListWidthFactor = 3;  // the list's left edge, taken three times off the width
constexpr float kDeleteRightGap = 200;  // from "Delete" to the frame's right edge
constexpr float kListHeightSpare = 700;  // border, title bar and the gaps below the list
constexpr float kGap = 100;  // between the list, the boxes and the buttons

// The boxes and the row of buttons, one under the other below the list.
void stackBelowList(Controls &c)
{
    c.Text1.top = c.List1.top + c.List1.height + kGap;
    c.Label1.top = c.Text1.top;
    c.Text2.top = c.Text1.top + c.Text1.height + kGap;
    c.Label2.top = c.Text2.top;
    c.Command1.top = c.Text2.top + c.Text2.height + kGap;
    c.Command2.top = c.Command1.top;
    c.Command3.top = c.Command1.top;
}
}

Controls designed()
{
    Controls c;
    c.Frame1 = {120, 0, 6375, 615};
    c.Option1 = {120, 240, 1215, 195};
    c.Option2 = {2520, 240, 975, 255};
    c.Option3 = {4920, 240, 1095, 255};
    c.List1 = {120, 720, 6375, 3375};
    c.Label1 = {120, 4200, 615, 255};
    c.Text1 = {840, 4200, 5655, 375};
    c.Label2 = {120, 4680, 615, 255};
    c.Text2 = {840, 4680, 5655, 615};
    c.Command1 = {120, 5400, 1095, 495};
    c.Command3 = {2640, 5400, 1095, 495};
    c.Command2 = {5400, 5400, 1095, 495};
    return c;
}

float resize(Controls &c, float W, float H)
{
    if (H < MinimumHeight)
        H = MinimumHeight;

    setSize(c.List1.width, W - kListWidthFactor * c.List1.left);
    setSize(c.Text1.width, c.List1.width - c.Text1.left + c.List1.left);
    setSize(c.Text2.width, c.Text1.width);
    c.Command3.left = (W - c.Command3.width) / 2;
    c.Command2.left = c.List1.width + c.List1.left - c.Command2.width;
    setSize(c.Frame1.width, c.List1.width);
    c.Option2.left = (c.Frame1.width - c.Option2.width) / 2;
    c.Option3.left = c.Frame1.width - c.Option3.width - kDeleteRightGap;
    setSize(c.List1.height,
            H - c.List1.top - c.Text1.height - c.Text2.height - c.Command1.height - kListHeightSpare);
    stackBelowList(c);
    return H;
}

void layoutForClient(Controls &c, float clientWidth, float clientHeight)
{
    resize(c, clientWidth + FrameAllowanceWidth, clientHeight + FrameAllowanceHeight);
}

namespace {
int toPixels(double twips, double twipsPerPixel)
{
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

// The length in pixels of a control that starts at startPixels, given its
// start and length in twips, in a container limitPixels long.
int lengthWithin(double start, double length, int startPixels, int limitPixels, double twipsPerPixel)
{
    const int pixels = toPixels(length, twipsPerPixel);
    const bool nearlyInside = start + length < (limitPixels + 1) * twipsPerPixel;
    if (nearlyInside && startPixels + pixels > limitPixels && startPixels < limitPixels)
        return limitPixels - startPixels;
    return pixels;
}
}

QRect pixelRect(const Rect &r, QSize container, double tpp)
{
    const int left = toPixels(r.left, tpp), top = toPixels(r.top, tpp);
    return QRect(left, top, lengthWithin(r.left, r.width, left, container.width(), tpp),
                 lengthWithin(r.top, r.height, top, container.height(), tpp));
}
}
