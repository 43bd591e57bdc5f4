#pragma once

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include "ui/main/KeptImage.h"

// A push button whose click draws the button released together with what
// the click changes, in one pass, instead of once before the click's work
// starts and again when that work moves the focus away from it. Pressing
// still draws the button down at once: it shows pressed for as long as
// the mouse button or the key is held.
//
// Each look the button takes (down, up, with and without the focus) is
// drawn by the style once and copied from then on, where a copy has the
// very pixels the style draws in place: the style lays out and draws the
// caption anew every time, which costs more than the rest of the window's
// change.
class ActionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ActionButton(const QString &text, QWidget *parent = nullptr);

    // For tests: how often the style has drawn the button.
    int looksDrawn() const { return m_drawn; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Around a release: the button's own immediate repaint is held back,
    // and the button is drawn on the next pass of its window instead.
    void holdDrawing();
    void drawLater();
    // Runs release (the push button's own handling) between the two.
    template <class Release> void releaseDrawnLater(Release &&release);

    bool drawKept(QPainter &painter);

    // All that the button's pixels follow from, besides the style.
    struct Look
    {
        KeptImageKey key;
        int features = 0;
        QString text;
        bool underline = false;
        bool operator==(const Look &) const = default;
    };
    bool m_holding = false;
    // Up and down, with the focus and without, as the default button or not.
    KeptLooks<Look> m_kept{6};
    int m_drawn = 0;
};
