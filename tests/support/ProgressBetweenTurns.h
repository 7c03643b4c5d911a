#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// How much of a long operation (an import, a validation pass) ran between two turns of the event
// loop, in the operation's own units: characters in the buffer, rows in a grid. A timer that asks
// to run at every turn reads the operation's progress each time; an operation that never lets the
// window handle its events shows all its work in one step. Counted in work, not in time, so the
// figure is the same on a busy machine as on an idle one.
class ProgressBetweenTurns : public QObject
{
public:
    explicit ProgressBetweenTurns(std::function<qint64()> progress)
        : m_progress(std::move(progress))
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_turns;
            read();
        });
    }

    void start()
    {
        m_last = m_progress();
        m_largestStep = 0;
        m_turns = 0;
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        read();
    }

    // The most progress between two readings: from the start to the first turn, between turns,
    // or from the last turn to the stop.
    qint64 largestStep() const { return m_largestStep; }
    // The turns between start and stop.
    int turns() const { return m_turns; }

private:
    void read()
    {
        const qint64 now = m_progress();
        m_largestStep = std::max(m_largestStep, now - m_last);
        m_last = now;
    }

    std::function<qint64()> m_progress;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_largestStep = 0;
    int m_turns = 0;
};
