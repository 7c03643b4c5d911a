#pragma once

#include "FirebirdClient.h"
#include "PendingCall.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace Firebird {
class IAttachment;
}

// The client calls of one attachment, made on a worker thread of its own, so that the thread that
// asks for them never waits on the server without a limit. A server that does not answer a call
// for `noAnswer` (it hangs, or a cable was pulled and the connection is half open) has the
// attachment aborted with the client's cancel (fb_cancel_abort), from a thread of its own since it
// can block: the abort closes the client's side of the connection, which ends a call waiting for
// an answer. A call blocked in sending can hold the abort up too; when the call has not ended
// `abandonAfter` later, the attachment is abandoned: its worker and everything made on it are left
// as they are, since any further client call on it would wait for the blocked one, and the next
// command attaches afresh. Either way the call raises DatabaseNotAnswering.
//
// An abandoned call may still end later, but only as a failure: its connection was shut or is
// about to be by the abort, which runs as soon as the blocked send lets it. So it writes nothing
// of the caller's; its own state is shared with the worker.
class DatabaseCalls
{
public:
    DatabaseCalls(std::chrono::seconds noAnswer, std::chrono::seconds abandonAfter, CallWait wait);
    ~DatabaseCalls();
    DatabaseCalls(const DatabaseCalls&) = delete;
    DatabaseCalls& operator=(const DatabaseCalls&) = delete;

    // The attachment that an abort ends; none while it is being made.
    void setAttachment(Firebird::IAttachment* attachment) { m_attachment = attachment; }
    Firebird::IAttachment* attachment() const { return m_attachment; }
    // Empty waits blocking.
    void setWait(CallWait wait);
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
    [[noreturn]] void giveUp(PendingCall& call);

    const std::chrono::seconds m_noAnswer;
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
