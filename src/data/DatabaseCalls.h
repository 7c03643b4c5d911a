#pragma once

#include "FirebirdClient.h"
#include "PendingCall.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Firebird {
class IAttachment;
}

// The client calls of one attachment, made on a worker thread of its own, so that the thread that
// asks for them never waits on the server without a limit. A server that does not answer a call
// for `noAnswer` (it hangs, or a cable was pulled and the connection is half open) has the
// attachment aborted with the client's cancel (fb_cancel_abort), from a thread of its own since it
// can block: the abort closes the client's side of the connection, which ends a call waiting for
// an answer. A call that answers during the abort time (`abandonAfter`) gives its own outcome: a
// success stands (a commit that succeeded has committed), a failure is raised as itself, and a
// lost connection, which the abort itself causes, as DatabaseNotAnswering. A call blocked in
// sending can hold the abort up too; when the call or the abort has not ended by the end of the
// abort time, the attachment is abandoned: its worker and everything made on it are left as they
// are, since any further client call on it would wait for the blocked one, and the next command
// attaches afresh. A call that did not answer raises DatabaseNotAnswering.
//
// An abandoned call may still run on: everything it touches is its own (captured by value, or
// shared with the worker), never the caller's, which is gone once the call was given up.
//
// Used by the thread that asks for the calls, one at a time.
class DatabaseCalls
{
public:
    DatabaseCalls(std::chrono::seconds noAnswer, std::chrono::seconds abandonAfter, CallWait wait);
    ~DatabaseCalls();
    DatabaseCalls(const DatabaseCalls&) = delete;
    DatabaseCalls& operator=(const DatabaseCalls&) = delete;

    // Makes the attachment that the calls are made on and that an abort ends. As there is nothing
    // to abort while it is being made, a server that does not answer within the bound is given up
    // at once, raising DatabaseError as a refused attachment does; the attachment that the worker
    // makes after that is handed to `letGoOfLateAttachment` there, so that it does not stay open.
    void attach(std::function<Firebird::IAttachment*(Firebird::ThrowStatusWrapper*)> makeAttachment,
                std::function<void(Firebird::IAttachment*)> letGoOfLateAttachment);
    Firebird::IAttachment* attachment() const { return m_attachment; }
    // Empty waits blocking.
    void setWait(CallWait wait);
    void setNoAnswerBound(std::chrono::seconds noAnswer) { m_noAnswer = noAnswer; }
    bool abandoned() const { return m_abandoned; }

    // Runs one or more client calls on the worker, as FirebirdClient::call runs them.
    template <void (*raiseFailure)(Firebird::IStatus*) = FirebirdClient::throwFailureOf,
              typename Call>
    auto run(Call&& clientCall)
    {
        using Result = decltype(FirebirdClient::call<raiseFailure>(clientCall));
        // The worker owns the call and where its result goes.
        if constexpr (std::is_void_v<Result>) {
            runOnWorker([call = std::forward<Call>(clientCall)]() mutable {
                FirebirdClient::call<raiseFailure>(call);
            });
        } else {
            auto result = std::make_shared<std::optional<Result>>();
            runOnWorker([call = std::forward<Call>(clientCall), result]() mutable {
                *result = FirebirdClient::call<raiseFailure>(call);
            });
            return std::move(**result);
        }
    }

    // Releases an interface made on this attachment, on the worker, since a release may tell the
    // server. Nothing on an abandoned attachment; a failure is not raised (the interface is gone
    // with its connection).
    template <typename Interface> void release(Interface* interface) noexcept
    {
        if (!interface || m_abandoned)
            return;
        try {
            runOnWorker([interface] { interface->release(); });
        } catch (const std::exception&) {
        }
    }

private:
    class Worker;

    void runOnWorker(std::function<void()> work);
    // Aborts the attachment for a call past its bound and waits out the abort time; abandons the
    // attachment when the call or the abort is still running then. True when the call answered.
    bool abortFor(PendingCall& call);
    void abandon();
    QString noAnswerMessage() const;

    std::chrono::seconds m_noAnswer;
    const std::chrono::seconds m_abandonAfter;
    CallWait m_wait;
    std::unique_ptr<Worker> m_worker;
    Firebird::IAttachment* m_attachment = nullptr;
    bool m_abandoned = false;
};

// An interface made on an attachment, released through its calls when its owner goes.
struct ReleasedThrough
{
    std::shared_ptr<DatabaseCalls> calls;
    template <typename Interface> void operator()(Interface* interface) const
    {
        calls->release(interface);
    }
};
template <typename Interface> using ClientHandle = std::unique_ptr<Interface, ReleasedThrough>;

// Waits up to `within` for the threads of abandoned calls and of aborts to end; true when none is
// left.
bool detachedCallThreadsEnded(std::chrono::milliseconds within);
