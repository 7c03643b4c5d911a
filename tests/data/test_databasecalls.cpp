#include "SupportLogEvents.h"

#include "data/DatabaseCalls.h"
#include "data/IBDatabase.h"
#include "platform/Errors.h"
#include "platform/SupportLog.h"

#include <QTemporaryDir>
#include <QTest>

#include <future>

using namespace std::chrono_literals;

namespace {

// Long enough that no wait of the test runs out on a loaded machine: the tests' own waits say
// when a bound passes.
constexpr std::chrono::seconds generousBound{60};

// When a call that the test holds up answers, as the asking thread sees it.
enum class Answers
{
    BeforeTheBound,
    DuringTheAbort,
    Never,
};

// How the held-up call ends once it is let go.
enum class Outcome
{
    Returns,
    Refused,
    ConnectionLost,
};

// What a call raised, as "type: message", or nothing when it returned.
template <typename Call> QString raisedBy(Call&& call)
{
    try {
        call();
        return {};
    } catch (const DatabaseNotAnswering& failure) {
        return QStringLiteral("DatabaseNotAnswering: ") + failure.message();
    } catch (const DatabaseConnectionLost& failure) {
        return QStringLiteral("DatabaseConnectionLost: ") + failure.message();
    } catch (const DatabaseError& failure) {
        return QStringLiteral("DatabaseError: ") + failure.message();
    }
}

QString noAnswer(std::chrono::seconds bound)
{
    return QStringLiteral("DatabaseNotAnswering: ") +
           FirebirdClient::connectionLostMessage(
               QStringLiteral("the database did not answer for %1 seconds").arg(bound.count()));
}

// A call held up until the test lets it go, as one waiting for a server would be. What the call
// uses is its own, as the call may outlive the test's objects.
class HeldCall
{
public:
    // For the call: says that it started, and returns once it is let go.
    std::function<void()> holdUp() const
    {
        return [state = m_state] {
            state->started.set_value();
            state->released.wait();
        };
    }
    void waitUntilStarted() { m_started.wait_for(generousBound); }
    void letGo()
    {
        std::call_once(m_state->once, [this] { m_state->release.set_value(); });
    }

private:
    struct State
    {
        std::promise<void> started;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::once_flag once;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::future<void> m_started = m_state->started.get_future();
};

// The asking thread's wait, playing the clock: the bound and the abort time pass at once unless
// the held call answers within them, which it does when `answers` says so. The first wait is the
// bound's; in the abort time the call's comes before the abort's.
class PlayedClock
{
public:
    PlayedClock(HeldCall& held, Answers answers) : m_held(held), m_answers(answers) {}

    CallWait wait()
    {
        return [this](PendingCall& call, std::chrono::milliseconds bound) {
            ++m_waits;
            const Answers now = m_waits == 1 ? Answers::BeforeTheBound : Answers::DuringTheAbort;
            if (m_waits <= 2 && now == m_answers)
                m_held.letGo();
            // A bound passes with the call under way, not still in the worker's queue.
            if (m_waits <= 2 && now != m_answers && m_answers != Answers::BeforeTheBound) {
                m_held.waitUntilStarted();
                return call.answered();
            }
            return waitBlocking(call, bound);
        };
    }
    int waits() const { return m_waits; }

private:
    HeldCall& m_held;
    Answers m_answers;
    int m_waits = 0;
};

// A client call that is held up, then ends as `outcome` says: 7, or a failure.
auto heldCall(std::function<void()> holdUp, Outcome outcome)
{
    return [holdUp, outcome](Firebird::ThrowStatusWrapper*) {
        holdUp();
        if (outcome == Outcome::Refused)
            throw DatabaseError(QStringLiteral("refused"));
        if (outcome == Outcome::ConnectionLost)
            throw DatabaseConnectionLost(QStringLiteral("connection lost"));
        return 7;
    };
}

} // namespace

Q_DECLARE_METATYPE(Answers)
Q_DECLARE_METATYPE(Outcome)

// The worker of an attachment's calls without a server: calls that the test holds up and lets go
// before their bound, during the abort that follows it, or never, as a call blocked in sending to
// a server that stopped reading, which the abort cannot end either.
class DatabaseCallsTest : public QObject
{
    Q_OBJECT

private slots:
    // Whatever a row left running ends with it.
    void cleanup() { QVERIFY(detachedCallThreadsEnded(generousBound)); }

    void aCallAnswersWithItsOwnOutcome_data();
    void aCallAnswersWithItsOwnOutcome();
    void anAbandonedCallsThreadIsKnownUntilItEnds();
    void anAttachWithoutAnswerIsGivenUpAtTheBound_data();
    void anAttachWithoutAnswerIsGivenUpAtTheBound();
    void noAnswerBoundExceedsTheUploadsWait_data();
    void noAnswerBoundExceedsTheUploadsWait();
};

void DatabaseCallsTest::aCallAnswersWithItsOwnOutcome_data()
{
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("raised");
    QTest::addColumn<bool>("abandoned");
    const QString refused = QStringLiteral("DatabaseError: refused");
    QTest::newRow("returns before the bound")
        << Answers::BeforeTheBound << Outcome::Returns << QString() << false;
    QTest::newRow("refused before the bound")
        << Answers::BeforeTheBound << Outcome::Refused << refused << false;
    QTest::newRow("returns during the abort: a success stands")
        << Answers::DuringTheAbort << Outcome::Returns << QString() << false;
    QTest::newRow("refused during the abort: the refusal is raised")
        << Answers::DuringTheAbort << Outcome::Refused << refused << false;
    QTest::newRow("connection lost to the abort: no answer")
        << Answers::DuringTheAbort << Outcome::ConnectionLost << noAnswer(generousBound) << false;
    QTest::newRow("never answers: abandoned")
        << Answers::Never << Outcome::Returns << noAnswer(generousBound) << true;
}

void DatabaseCallsTest::aCallAnswersWithItsOwnOutcome()
{
    QFETCH(Answers, answers);
    QFETCH(Outcome, outcome);
    QFETCH(QString, raised);
    QFETCH(bool, abandoned);
    HeldCall held;
    {
        PlayedClock clock(held, answers);
        DatabaseCalls calls(generousBound, generousBound, clock.wait());
        int value = 0;
        const QString raisedByTheCall =
            raisedBy([&] { value = calls.run(heldCall(held.holdUp(), outcome)); });
        QCOMPARE(raisedByTheCall, raised);
        QCOMPARE(value, raised.isEmpty() ? 7 : 0);
        QCOMPARE(calls.abandoned(), abandoned);

        // A later call runs on the same worker, unless that is held by the abandoned one: every
        // later call would wait behind it, so it fails at once.
        bool ran = false;
        const QString raisedByTheNext =
            raisedBy([&] { calls.run([&ran](Firebird::ThrowStatusWrapper*) { ran = true; }); });
        QCOMPARE(raisedByTheNext,
                 abandoned ? QStringLiteral("DatabaseNotAnswering: ") +
                                 FirebirdClient::connectionLostMessage(
                                     QStringLiteral("the database did not answer before"))
                           : QString());
        QCOMPARE(ran, !abandoned);
    }
    // The calls went without waiting for an abandoned worker, which ends once its call does.
    held.letGo();
}

// The one thread left running by an abandoned call counts until its call ends.
void DatabaseCallsTest::anAbandonedCallsThreadIsKnownUntilItEnds()
{
    HeldCall held;
    PlayedClock clock(held, Answers::Never);
    DatabaseCalls calls(generousBound, generousBound, clock.wait());
    QVERIFY_THROWS_EXCEPTION(
        DatabaseNotAnswering,
        calls.run([holdUp = held.holdUp()](Firebird::ThrowStatusWrapper*) { holdUp(); }));
    QVERIFY(calls.abandoned());
    QVERIFY(!detachedCallThreadsEnded(0ms));
    held.letGo();
    QVERIFY(detachedCallThreadsEnded(generousBound));
}

void DatabaseCallsTest::anAttachWithoutAnswerIsGivenUpAtTheBound_data()
{
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QString>("raised");
    QTest::newRow("answers before the bound") << Answers::BeforeTheBound << QString();
    QTest::newRow("answers after the bound")
        << Answers::Never
        << QStringLiteral("DatabaseError: The database did not answer for %1 seconds")
               .arg(generousBound.count());
}

// An attachment being made cannot be aborted, as there is none yet: an attach that does not
// answer within the bound is given up there, raising the failure of a refused attach, and the
// attachment that it makes later is let go of on the worker, never used.
void DatabaseCallsTest::anAttachWithoutAnswerIsGivenUpAtTheBound()
{
    QFETCH(Answers, answers);
    QFETCH(QString, raised);
    // Stands for the attachment that the client library would make; never called.
    int made = 0;
    const auto attachment = reinterpret_cast<Firebird::IAttachment*>(&made);
    const auto letGo = std::make_shared<std::promise<Firebird::IAttachment*>>();
    std::future<Firebird::IAttachment*> letGoOf = letGo->get_future();
    HeldCall held;
    PlayedClock clock(held, answers);
    DatabaseCalls calls(generousBound, generousBound, clock.wait());
    const QString raisedByTheAttach = raisedBy([&] {
        calls.attach(
            [holdUp = held.holdUp(), attachment](Firebird::ThrowStatusWrapper*) {
                holdUp();
                return attachment;
            },
            [letGo](Firebird::IAttachment* late) { letGo->set_value(late); });
    });
    QCOMPARE(raisedByTheAttach, raised);
    // Nothing to abort: the only wait was the bound's.
    QCOMPARE(clock.waits(), 1);
    QCOMPARE(calls.abandoned(), !raised.isEmpty());
    if (raised.isEmpty()) {
        QCOMPARE(calls.attachment(), attachment);
        QCOMPARE(letGoOf.wait_for(0s), std::future_status::timeout);
        return;
    }
    QCOMPARE(calls.attachment(), nullptr);
    QCOMPARE(letGoOf.wait_for(0s), std::future_status::timeout);
    held.letGo();
    QCOMPARE(letGoOf.wait_for(generousBound), std::future_status::ready);
    QCOMPARE(letGoOf.get(), attachment);
}

void DatabaseCallsTest::noAnswerBoundExceedsTheUploadsWait_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("logged");
    const auto raised = [](int given) {
        return QStringList{QStringLiteral("STOCKTAKE_NO_ANSWER_SECONDS is %1, not longer than an "
                                          "upload's wait for another station (30 seconds): 31 "
                                          "seconds are used")
                               .arg(given)};
    };
    QTest::newRow("unset") << QByteArray() << 60 << QStringList();
    QTest::newRow("not a number") << QByteArray("soon") << 60 << QStringList();
    QTest::newRow("0 is raised") << QByteArray("0") << 31 << raised(0);
    QTest::newRow("the upload's own wait is raised") << QByteArray("30") << 31 << raised(30);
    QTest::newRow("just longer than the upload's wait") << QByteArray("31") << 31 << QStringList();
    QTest::newRow("90") << QByteArray("90") << 90 << QStringList();
}

// A bound within an upload's wait for another station's would abort that wait as a server that
// does not answer.
void DatabaseCallsTest::noAnswerBoundExceedsTheUploadsWait()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, seconds);
    QFETCH(QStringList, logged);
    const QByteArray name = "STOCKTAKE_NO_ANSWER_SECONDS";
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    if (setting.isNull())
        qunsetenv(name);
    else
        qputenv(name, setting);
    const QTemporaryDir folder;
    const QString logPath = folder.filePath(QStringLiteral("stocktake.log"));
    std::chrono::seconds bound{};
    {
        SupportLog log(logPath);
        bound = noAnswerBoundFromEnvironment();
    }
    if (before)
        qputenv(name, *before);
    else
        qunsetenv(name);
    QCOMPARE(bound.count(), seconds);
    QCOMPARE(supportLogEvents(logPath), logged);
}

QTEST_GUILESS_MAIN(DatabaseCallsTest)
#include "test_databasecalls.moc"
