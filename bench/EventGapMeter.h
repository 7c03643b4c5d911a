#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// How long the window went without handling events while an operation ran: a timer asks to be
// woken every 10 ms, and the longest time between two of its ticks (or between the start, a tick
// and the end) is how late the event loop was at worst. An operation that never handles events
// shows its whole duration as its gap.
class EventGapMeter : public QObject
{
public:
    EventGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_clock.start();
        m_lastTick = 0;
        m_largestGap = 0;
        m_ticks = 0;
        m_timer.start();
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }

    qint64 largestGapMs() const { return m_largestGap; }
    int ticks() const { return m_ticks; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_largestGap = std::max(m_largestGap, now - m_lastTick);
        m_lastTick = now;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_largestGap = 0;
    int m_ticks = 0;
};

// Handles events until the condition holds or the time is up; true when it holds. Unlike
// QTest::qWaitFor it never sleeps between its checks, so the events it handles arrive when they
// are due and an EventGapMeter measures the program, not the wait.
inline bool handleEventsUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    deadline.start(timeoutMs);
    if (!condition())
        loop.exec();
    return condition();
}
