#pragma once

#include <QPushButton>

// A push button whose click draws the button released together with what
// the click changes, in one pass, instead of once before the click's work
// starts and again when that work moves the focus away from it. Pressing
// still draws the button down at once: it shows pressed for as long as
// the mouse button or the key is held.
class ActionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ActionButton(const QString &text, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Around a release: the button's own immediate repaint is held back,
    // and the button is drawn on the next pass of its window instead.
    void holdDrawing();
    void drawLater();
    // Runs release (the push button's own handling) between the two.
    template <class Release> void releaseDrawnLater(Release &&release);

    bool m_holding = false;
};
