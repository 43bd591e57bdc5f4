#include "ui/main/IdleWarmUp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

IdleWarmUp::IdleWarmUp(QObject *parent)
    : QObject(parent)
{
}

IdleWarmUp::~IdleWarmUp()
{
    stop();
}

void IdleWarmUp::start(QList<Step> steps)
{
    stop();
    if (!m_enabled)
        return;
    m_steps = std::move(steps);
    if (m_steps.isEmpty())
        return;
    // Every event goes through the application's filters before it
    // reaches its widget: input is seen before anything handles it.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_watching = true;
    }
    m_timer.start(0, this);
}

void IdleWarmUp::stop()
{
    ++m_round;
    m_timer.stop();
    m_steps.clear();
    if (m_watching) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
        m_watching = false;
    }
}

void IdleWarmUp::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        stop();
}

bool IdleWarmUp::isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

bool IdleWarmUp::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event))
        stop();
    return QObject::eventFilter(watched, event);
}

void IdleWarmUp::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    if (m_steps.isEmpty()) {
        stop();
        return;
    }
    // The step is taken out while it runs: a step that lets events run, or
    // that starts or stops the warm-up itself, finds a consistent list.
    Step step = m_steps.takeFirst();
    const quint64 round = m_round;
    const bool more = step();
    if (more && round == m_round)
        m_steps.prepend(std::move(step));
    if (m_steps.isEmpty())
        stop();
}
