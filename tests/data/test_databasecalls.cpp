#include "data/DatabaseCalls.h"
#include "platform/Errors.h"

#include <QTest>

#include <future>

using namespace std::chrono_literals;

// The worker of an attachment's calls, with a call that the test itself holds up: one that never
// answers, as a call blocked in sending to a server that stopped reading, which the abort cannot
// end either.
class DatabaseCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void aCallThatNeverEndsIsAbandoned();
};

void DatabaseCallsTest::aCallThatNeverEndsIsAbandoned()
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    {
        DatabaseCalls calls(1s, 1s, {});
        QCOMPARE(calls.run([](Firebird::ThrowStatusWrapper*) { return 7; }), 7);
        QVERIFY_THROWS_EXCEPTION(
            DatabaseNotAnswering,
            calls.run([released](Firebird::ThrowStatusWrapper*) { released.wait(); }));
        QVERIFY(calls.abandoned());
        // Every later call on the attachment would wait behind the blocked one: it fails at once.
        bool ran = false;
        QVERIFY_THROWS_EXCEPTION(DatabaseNotAnswering,
                                 calls.run([&ran](Firebird::ThrowStatusWrapper*) { ran = true; }));
        QVERIFY(!ran);
    }
    // The calls are gone without waiting for their worker, which ends once its call does.
    release.set_value();
}

QTEST_GUILESS_MAIN(DatabaseCallsTest)
#include "test_databasecalls.moc"
