#include "DatabaseCalls.h"

#include "platform/Errors.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace Firebird;

namespace {

// The client-call threads that run on with nobody to join them: abandoned workers and aborts. The
// object is never destroyed, as such a thread may end after the program's static objects are gone.
// Used from any thread.
class DetachedThreads
{
public:
    static DetachedThreads& instance()
    {
        static DetachedThreads* const threads = new DetachedThreads;
        return *threads;
    }
    void started()
    {
        const std::lock_guard lock(m_mutex);
        ++m_running;
    }
    void ended()
    {
        const std::lock_guard lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }
    bool noneLeftWithin(std::chrono::milliseconds within)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, within, [this] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
};

// Counts the thread that holds it among the detached ones until it is destroyed, as the thread
// ends.
class DetachedThreadMark
{
public:
    DetachedThreadMark() { DetachedThreads::instance().started(); }
    ~DetachedThreadMark() { DetachedThreads::instance().ended(); }
    DetachedThreadMark(const DetachedThreadMark&) = delete;
    DetachedThreadMark& operator=(const DetachedThreadMark&) = delete;
};

} // namespace

bool detachedCallThreadsEnded(std::chrono::milliseconds within)
{
    return DetachedThreads::instance().noneLeftWithin(within);
}

// One thread that runs the calls handed to it, in order. Its state is shared with the thread, so
// that an abandoned thread, still blocked in a call, outlives the object that started it. Posted
// to from the asking thread; the calls run on its own.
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

    // The thread ends once its call does; nobody waits for it, but it counts among the detached
    // threads until then.
    void abandon()
    {
        m_queue->finish(std::make_unique<DetachedThreadMark>());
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
        // A mark given is taken by the thread as it ends.
        void finish(std::unique_ptr<DetachedThreadMark> detachedMark = {})
        {
            const std::lock_guard lock(m_mutex);
            m_detachedMark = std::move(detachedMark);
            m_finished = true;
            m_changed.notify_one();
        }
        std::unique_ptr<DetachedThreadMark> takeDetachedMark()
        {
            const std::lock_guard lock(m_mutex);
            return std::move(m_detachedMark);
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
        std::unique_ptr<DetachedThreadMark> m_detachedMark;
    };

    static void serve(const std::shared_ptr<Queue>& queue)
    {
        while (const std::shared_ptr<PendingCall> call = queue->next())
            call->run();
        // An abandoned thread is counted until here.
        queue->takeDetachedMark();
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

void DatabaseCalls::attach(std::function<IAttachment*(ThrowStatusWrapper*)> makeAttachment,
                           std::function<void(IAttachment*)> letGoOfLateAttachment)
{
    const auto made = std::make_shared<IAttachment*>(nullptr);
    const auto call = std::make_shared<PendingCall>([make = std::move(makeAttachment), made] {
        *made = FirebirdClient::call<FirebirdClient::throwAttachFailureOf>(make);
    });
    m_worker->post(call);
    if (!m_wait(*call, m_noAnswer) &&
        call->giveUp([made, letGo = std::move(letGoOfLateAttachment)] {
            if (*made)
                letGo(*made);
        })) {
        abandon();
        throw DatabaseError(
            QStringLiteral("The database did not answer for %1 seconds").arg(m_noAnswer.count()));
    }
    call->rethrowFailure();
    m_attachment = *made;
}

void DatabaseCalls::runOnWorker(std::function<void()> work)
{
    if (m_abandoned)
        throw DatabaseNotAnswering(FirebirdClient::connectionLostMessage(
            QStringLiteral("the database did not answer before")));
    const auto call = std::make_shared<PendingCall>(std::move(work));
    m_worker->post(call);
    if (m_wait(*call, m_noAnswer)) {
        call->rethrowFailure();
        return;
    }
    if (!abortFor(*call))
        throw DatabaseNotAnswering(noAnswerMessage());
    try {
        call->rethrowFailure();
    } catch (const DatabaseConnectionLost&) {
        throw DatabaseNotAnswering(noAnswerMessage());
    }
}

bool DatabaseCalls::abortFor(PendingCall& call)
{
    const auto abort = std::make_shared<PendingCall>([attachment = m_attachment] {
        if (!attachment)
            return;
        // What the abort reports changes nothing: the call answers or is given up either way.
        try {
            FirebirdClient::call([attachment](ThrowStatusWrapper* status) {
                attachment->cancelOperation(status, fb_cancel_abort);
            });
        } catch (const DatabaseError&) {
        }
    });
    std::thread([abort, mark = std::make_unique<DetachedThreadMark>()] { abort->run(); }).detach();
    const auto giveUpAt = std::chrono::steady_clock::now() + m_abandonAfter;
    const auto remaining = [giveUpAt] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            giveUpAt - std::chrono::steady_clock::now()));
    };
    const bool answered = m_wait(call, remaining());
    // The attachment is used again only once the abort is over.
    if (!m_wait(*abort, remaining()) || !answered)
        abandon();
    return answered;
}

void DatabaseCalls::abandon()
{
    m_abandoned = true;
    m_worker->abandon();
}

QString DatabaseCalls::noAnswerMessage() const
{
    return FirebirdClient::connectionLostMessage(
        QStringLiteral("the database did not answer for %1 seconds").arg(m_noAnswer.count()));
}
