#pragma once

#include "platform/Services.h"
#include "platform/Terminator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

// Yielding: letting the waiting events run in the middle of a command, so
// that the windows are painted and the window system is answered while the
// command goes on.
//
// The rule for every yield: afterwards, nothing that the command saw before
// it may be taken for granted. Any click, key or message of the window
// system may have run a handler meanwhile, so
//   - the window that yielded may have been closed, even deleted;
//   - the result list may have been refilled, or its model replaced;
//   - the program may have begun to end (Exit, Uninstall).
// A command therefore yields only through a YieldGuard, carries across the
// yield only what can be checked afterwards (the guard, a QPointer, a
// QPersistentModelIndex, values copied out), and asks the guard before it
// goes on.
class YieldGuard
{
public:
    // `watched`: the object the command works on (its window, its list);
    // none where the command checks what it holds by other means.
    explicit YieldGuard(const QObject *watched = nullptr)
        : m_watched(watched)
        , m_watching(watched != nullptr)
    {
    }

    // Runs the waiting events, like QCoreApplication::processEvents().
    // True when the watched object still exists.
    bool yield(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, int maxMs = 0) const
    {
        if (maxMs > 0)
            QCoreApplication::processEvents(flags, maxMs);
        else
            QCoreApplication::processEvents(flags);
        return !gone();
    }

    // The watched object has been deleted.
    bool gone() const { return m_watching && m_watched.isNull(); }

    // The program has been told to end meanwhile: work that yields between
    // its steps stops.
    static bool programEnding() { return Services::terminator().isEnding(); }

private:
    QPointer<const QObject> m_watched;
    bool m_watching;
};
