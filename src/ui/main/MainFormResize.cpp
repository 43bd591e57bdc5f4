#include "ui/main/MainFormResize.h"

namespace MainFormResize {
Layout layout(float width, float height)
{
    Layout l;
    // The tests are strict: a window exactly at the minimum is left alone.
    l.windowHeight = height < MinimumHeight ? MinimumHeight : height;
    l.windowWidth = width < MinimumWidth ? MinimumWidth : width;
    const float W = l.windowWidth, H = l.windowHeight;

    l.List1Width = W - 3 * List1Left;
    l.Text1Width = W - Text1Left - 2 * List1Left;
    l.List1Height = H - List1Top - 800;
    l.lblNomatchesFoundLeft = (W - lblNomatchesFoundWidth) / 2;
    l.lblNomatchesFoundTop = List1Top + 100;
    l.Frame1Width = W - 3 * Frame1Left;
    // The "Both" option is placed by the width of "Handle", not its own.
    l.Option3Left = l.Frame1Width - Option1Width - 100;
    l.Option2Left = (l.Frame1Width - Option2Width) / 2;
    return l;
}

Layout layoutForClient(float clientWidth, float clientHeight)
{
    return layout(clientWidth + FrameAllowanceWidth, clientHeight + FrameAllowanceHeight);
}
}
