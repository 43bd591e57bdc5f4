#include "PaintClock.h"

#include <QEvent>

#include <algorithm>

namespace {
PaintClock::Clock::time_point g_lastPaintEnd;
quint64 g_paints = 0;
int g_depth = 0;
bool g_drew = false;  // whether the pass under way has drawn anything
}

PaintClock::PaintClock(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool PaintClock::notify(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::UpdateRequest && type != QEvent::Paint)
        return QApplication::notify(receiver, event);
    // A top-level window draws all its dirty widgets on an update request;
    // a paint event outside one comes from an immediate repaint. Either is
    // one pass of drawing, if it drew anything: an update request left over
    // from widgets that an immediate repaint has drawn already finds nothing
    // to draw and sends nothing to the screen.
    const bool pass = g_depth++ == 0;
    if (pass)
        g_drew = false;
    if (type == QEvent::Paint)
        g_drew = true;
    const bool result = QApplication::notify(receiver, event);
    --g_depth;
    if (g_drew) {
        g_lastPaintEnd = Clock::now();
        if (pass)
            ++g_paints;
    }
    return result;
}

PaintClock::Clock::time_point PaintClock::paintsDone(Clock::time_point from)
{
    // A round can leave work for the next one: the list lays itself out on
    // a zero timer after a refill and then asks for another paint. Quiet
    // means several rounds in a row that drew nothing.
    int quietRounds = 0;
    while (quietRounds < 8) {
        const quint64 before = g_paints;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        quietRounds = g_paints == before ? quietRounds + 1 : 0;
    }
    // Paints that ran inside the action itself count too.
    return std::max(from, g_lastPaintEnd);
}

quint64 PaintClock::paints()
{
    return g_paints;
}
