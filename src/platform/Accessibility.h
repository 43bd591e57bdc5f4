#pragma once

#include <QAccessible>

class QWidget;

// What screen readers (over AT-SPI) are told about a control beyond what Qt
// tells them by itself.
namespace Accessibility {
// Exposes `widget` with `role` in place of the role Qt gives its class: a
// window made of a plain widget as a window or a dialog rather than as an
// unnamed filler, a text box that only shows a notice as a static text.
// Its name and the rest stay as Qt gives them (the window's title, the
// widget's accessible name).
void setRole(QWidget *widget, QAccessible::Role role);

// Tells assistive technology that `widget`, which has just appeared, is to
// be announced.
void announce(QWidget *widget);
}
