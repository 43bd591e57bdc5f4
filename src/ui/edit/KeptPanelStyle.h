#pragma once

#include <QProxyStyle>

// The style of the edit window's handle box: the application's own style,
// with the box's panel kept as a picture from one paint to the next. Fusion
// draws a line edit's panel (its rounded outlines, and a second one for the
// focus) anew on every paint, which takes about as long as drawing the
// whole edit list; the panel depends on nothing but its size, its state and
// its colours, and the kept picture, drawn where the panel goes, gives the
// same pixels. Everything else is the application's style's.
class KeptPanelStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The style for the box, owned by parent, where the application's style
    // is Fusion without a style sheet; null otherwise, for the box to keep
    // the application's style as it is.
    static KeptPanelStyle *forApplication(QObject *parent);

    // For tests: the panels drawn from a kept picture so far.
    static quint64 panelsFromPictures();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    explicit KeptPanelStyle(QStyle *base);
};
