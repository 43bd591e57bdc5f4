#pragma once

#include <QBasicTimer>
#include <QList>
#include <QObject>

#include <functional>

// Work that readies what the user's next key will need, done while the
// program has nothing else to do: a step at a time, each a short slice,
// from the event loop's zero timer, so that every event that is waiting
// goes first. The user comes first as well: a key, a click or a turn of
// the wheel anywhere in the program ends what is still to do before that
// event is handled, so no input ever waits for it.
class IdleWarmUp : public QObject
{
    Q_OBJECT

public:
    // One slice of work; returns whether the step has more to do.
    using Step = std::function<bool()>;

    explicit IdleWarmUp(QObject *parent = nullptr);
    ~IdleWarmUp() override;

    // Runs steps in order, from the next time the event loop comes round,
    // in place of whatever was still to do; nothing while not enabled.
    void start(QList<Step> steps);
    void stop();
    bool pending() const { return !m_steps.isEmpty(); }
    // Off, nothing is started (for tests: a window as it is without).
    void setEnabled(bool enabled);

    // Whether event is input from the user, which warm-up gives way to.
    static bool isUserInput(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QList<Step> m_steps;
    QBasicTimer m_timer;
    bool m_watching = false;
    bool m_enabled = true;
    quint64 m_round = 0;  // changes whenever the steps are replaced or dropped
};
