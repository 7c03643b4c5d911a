#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

// One client call handed to the worker thread of its attachment. The thread that asked waits for
// its answer; the worker says when it came. Shared by the two threads: each member may be called
// from either.
class PendingCall
{
public:
    explicit PendingCall(std::function<void()> work) : m_work(std::move(work)) {}

    // On the worker: runs the call and keeps what it raised.
    void run();

    bool answered() const;
    // Blocks until the call answered or the time passed; true when it answered.
    bool waitFor(std::chrono::milliseconds time) const;
    // What to do, on the worker, when the call answers; at once when it already has. Empty stops
    // it; once this returns, an earlier function is no longer called.
    void whenAnswered(std::function<void()> notify);
    // Raises what the call raised, if anything; once.
    void rethrowFailure();
    // The asking thread gives up on the call: true when it had not answered, and then `lateAnswer`
    // runs on the worker once it does; false when it had, and its answer stands.
    bool giveUp(std::function<void()> lateAnswer);

private:
    std::function<void()> m_work;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_answer;
    bool m_answered = false;
    std::exception_ptr m_failure;
    std::function<void()> m_notify;
    std::function<void()> m_lateAnswer;
};

// How the thread that asked for a call spends the wait: it returns when the call answered (true)
// or when the bound passed (false). Blocking is the default; the window's thread handles its
// events meanwhile.
using CallWait = std::function<bool(PendingCall& call, std::chrono::milliseconds bound)>;
bool waitBlocking(PendingCall& call, std::chrono::milliseconds bound);
// Waits blocking as waitBlocking does, but never longer than `most`, whatever the bound: for the
// end of the run, which must not wait on the database for long.
CallWait waitBlockingAtMost(std::chrono::milliseconds most);
