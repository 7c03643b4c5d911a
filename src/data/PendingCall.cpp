/*
 * Carries the outcome of one call from the worker that runs it to the thread that asked. The work
 * itself runs without the lock; its failure and the answered flag are then stored under the lock
 * and the waiting thread is woken. The asking thread waits, then either collects the failure with
 * rethrowFailure or abandons the call with giveUp.
 */
#include "PendingCall.h"

#include <algorithm>
#include <utility>

void PendingCall::run()
{
    std::exception_ptr failure;
    try {
        m_work();
    } catch (...) {
        failure = std::current_exception();
    }
    std::function<void()> lateAnswer;
    {
        const std::lock_guard lock(m_mutex);
        // The worker keeps no share of the failure: the thread that catches it is the last to
        // hold it, and frees it.
        m_failure = std::move(failure);
        m_answered = true;
        m_answer.notify_all();
        // Called under the lock, so whenAnswered cannot return while an earlier function is still
        // running. The function must not call back into this object, whose mutex is not recursive.
        if (m_notify)
            m_notify();
        lateAnswer = std::move(m_lateAnswer);
    }
    if (lateAnswer)
        lateAnswer();
}

bool PendingCall::answered() const
{
    const std::lock_guard lock(m_mutex);
    return m_answered;
}

bool PendingCall::waitFor(std::chrono::milliseconds time) const
{
    std::unique_lock lock(m_mutex);
    // The predicate covers an answer that came before the wait began, and wake-ups without one.
    return m_answer.wait_for(lock, time, [this] { return m_answered; });
}

void PendingCall::whenAnswered(std::function<void()> notify)
{
    const std::lock_guard lock(m_mutex);
    m_notify = std::move(notify);
    if (m_answered && m_notify)
        m_notify();
}

void PendingCall::rethrowFailure()
{
    std::exception_ptr failure;
    {
        const std::lock_guard lock(m_mutex);
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool PendingCall::giveUp(std::function<void()> lateAnswer)
{
    // The check and the store share one lock with run, so a late answer is either refused here or
    // picked up there.
    const std::lock_guard lock(m_mutex);
    if (m_answered)
        return false;
    m_lateAnswer = std::move(lateAnswer);
    return true;
}

bool waitBlocking(PendingCall& call, std::chrono::milliseconds bound)
{
    return call.waitFor(bound);
}

CallWait waitBlockingAtMost(std::chrono::milliseconds most)
{
    return [most](PendingCall& call, std::chrono::milliseconds bound) {
        return call.waitFor(std::min(bound, most));
    };
}
