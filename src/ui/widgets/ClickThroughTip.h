#pragma once

class QWidget;
class QString;
class QPoint;
class QRect;

// Qt's tooltip, shown so that every click goes through it to what lies
// under it (on X11 the tip window's input region is made empty). A tip over
// a list's lines would otherwise take the click meant for the line under
// it, and only hide itself. The press still hides the tip, as any click
// does; Qt's tooltip is kept for its look, its time and what screen readers
// are told when it shows.
namespace ClickThroughTip {
void showText(const QPoint &pos, const QString &text, QWidget *widget, const QRect &rect, int msecShowTime = -1);
}
