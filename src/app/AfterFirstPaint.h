#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a piece of work once a window has been drawn for the first time:
// on the event loop's next turn after the first drawing pass of any part
// of it, so that the pass itself, and its hand-over to the screen, go
// first. Nothing runs when the window is never drawn, nor after it is gone.
class AfterFirstPaint : public QObject
{
    Q_OBJECT

public:
    static void run(QWidget *window, std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AfterFirstPaint(QWidget *window, std::function<void()> work);

    QWidget *m_window;
    std::function<void()> m_work;
    bool m_painted = false;
};
