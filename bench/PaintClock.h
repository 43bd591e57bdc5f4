#pragma once

#include <QApplication>

#include <chrono>

// The benchmarks' application: it notes when the last paint ended, so that a
// figure runs from the user's action to the moment the window has finished
// drawing what the action changed, every pass of it, and not to whenever
// the benchmark happened to look.
class PaintClock : public QApplication
{
public:
    using Clock = std::chrono::steady_clock;

    PaintClock(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Lets every pending event, timer and paint run until nothing more is
    // drawn; gives the moment the last paint ended (from if none ran).
    static Clock::time_point paintsDone(Clock::time_point from);

    // The passes of drawing so far.
    static quint64 paints();
};
