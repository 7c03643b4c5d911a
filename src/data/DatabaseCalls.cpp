#include "DatabaseCalls.h"

#include "platform/Errors.h"

#include <condition_variable>
#include <deque>
#include <mutex>

using namespace Firebird;

// One thread that runs the calls handed to it, in order. Its state is shared with the thread, so
// that an abandoned thread, still blocked in a call, outlives the object that started it.
class DatabaseCalls::Worker
{
public:
    Worker() : m_thread(&Worker::serve, m_queue) {}
    ~Worker()
    {
        if (!m_thread.joinable())
            return;
        m_queue->finish();
        m_thread.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void post(std::shared_ptr<PendingCall> call) { m_queue->push(std::move(call)); }

    // The thread ends once its call does; nobody waits for it.
    void abandon()
    {
        m_queue->finish();
        m_thread.detach();
    }

private:
    class Queue
    {
    public:
        void push(std::shared_ptr<PendingCall> call)
        {
            const std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
            m_changed.notify_one();
        }
        void finish()
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            m_changed.notify_one();
        }
        // The next call, or none when the queue is finished.
        std::shared_ptr<PendingCall> next()
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_finished || !m_calls.empty(); });
            if (m_finished)
                return {};
            std::shared_ptr<PendingCall> call = std::move(m_calls.front());
            m_calls.pop_front();
            return call;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::deque<std::shared_ptr<PendingCall>> m_calls;
        bool m_finished = false;
    };

    static void serve(const std::shared_ptr<Queue>& queue)
    {
        while (const std::shared_ptr<PendingCall> call = queue->next())
            call->run();
    }

    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    std::thread m_thread;
};

DatabaseCalls::DatabaseCalls(std::chrono::seconds noAnswer, std::chrono::seconds abandonAfter,
                             CallWait wait)
    : m_noAnswer(noAnswer), m_abandonAfter(abandonAfter), m_worker(std::make_unique<Worker>())
{
    setWait(std::move(wait));
}

DatabaseCalls::~DatabaseCalls() = default;

void DatabaseCalls::setWait(CallWait wait)
{
    m_wait = wait ? std::move(wait) : CallWait(waitBlocking);
}

void DatabaseCalls::runOnWorker(std::function<void()> work)
{
    if (m_abandoned)
        throw DatabaseNotAnswering(FirebirdClient::connectionLostMessage(
            QStringLiteral("the database did not answer before")));
    const auto call = std::make_shared<PendingCall>(std::move(work));
    m_worker->post(call);
    if (!m_wait(*call, m_noAnswer))
        giveUp(*call);
    call->rethrowFailure();
}

void DatabaseCalls::giveUp(PendingCall& call)
{
    const auto abort = std::make_shared<PendingCall>([attachment = m_attachment] {
        if (!attachment)
            return;
        // What the abort reports changes nothing: the call is given up either way.
        try {
            FirebirdClient::call([&](ThrowStatusWrapper* status) {
                attachment->cancelOperation(status, fb_cancel_abort);
            });
        } catch (const DatabaseError&) {
        }
    });
    std::thread([abort] { abort->run(); }).detach();
    const auto giveUpAt = std::chrono::steady_clock::now() + m_abandonAfter;
    const auto remaining = [giveUpAt] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            giveUpAt - std::chrono::steady_clock::now()));
    };
    if (!m_wait(call, remaining()) || !m_wait(*abort, remaining())) {
        m_abandoned = true;
        m_worker->abandon();
    }
    throw DatabaseNotAnswering(FirebirdClient::connectionLostMessage(
        QStringLiteral("the database did not answer for %1 seconds").arg(m_noAnswer.count())));
}
