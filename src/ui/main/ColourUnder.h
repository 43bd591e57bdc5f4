#pragma once

#include <QColor>

class QWidget;

// The colour a widget is drawn over where nothing but one opaque colour
// lies under it: its own background, or else the first of its parents that
// fills one, every widget between them a plain QWidget, which draws
// nothing. What the widget draws over that colour in an image then has the
// very pixels it draws in place; drawn over nothing, its antialiased edges
// would round differently. Invalid where the colour under it is not known.
QColor colourUnder(const QWidget *widget);
