#include "count/AfterCommand.h"

#include <QTest>

#include <optional>

using Kind = AfterCommand::Kind;

// What waits for a command's end: it never runs inside the command or a wait for the database,
// and it comes in the order it arrived.
class AfterCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_buffer.clear();
        m_after.emplace([this](const QString& text) { m_buffer += text; });
    }

    void textHeldDuringAWaitStaysBehindLaterTextUntilTheCommandEnds();
    void textHeldDuringAnImportCanBeTakenBack();
    void actionsRunOnceTheOutermostCommandEndsAfterTheHeldText();
    void waitOutsideACommandLeavesWhatWaitedToTheEventLoop();
    void actionAskedForWhileWhatWaitedRunsTakesItsTurn();

private:
    QString m_buffer;
    std::optional<AfterCommand> m_after;
};

void AfterCommandTest::textHeldDuringAWaitStaysBehindLaterTextUntilTheCommandEnds()
{
    {
        const AfterCommand::Running command(*m_after, Kind::Command);
        m_after->addText(QStringLiteral("before "));
        {
            const AfterCommand::Running waiting(*m_after, Kind::DatabaseWait);
            m_after->addText(QStringLiteral("during "));
        }
        // The command's own event point: the buffer takes text, but not ahead of what is held.
        m_after->addText(QStringLiteral("after"));
        QCOMPARE(m_buffer, QStringLiteral("before "));
    }
    QCOMPARE(m_buffer, QStringLiteral("before during after"));
    QVERIFY(!m_after->holdsText());
}

void AfterCommandTest::textHeldDuringAnImportCanBeTakenBack()
{
    const AfterCommand::Running importing(*m_after, Kind::Import);
    m_after->addText(QStringLiteral("101  whole\n202  cut sh"));
    QVERIFY(!m_after->takeBackHeldText(QStringLiteral("elsewhere")));
    QVERIFY(m_after->takeBackHeldText(QStringLiteral("202  cut sh")));
    QCOMPARE(m_buffer, QString());
}

void AfterCommandTest::actionsRunOnceTheOutermostCommandEndsAfterTheHeldText()
{
    QStringList seen;
    {
        const AfterCommand::Running command(*m_after, Kind::Command);
        {
            const AfterCommand::Running pass(*m_after, Kind::Command);
            const AfterCommand::Running waiting(*m_after, Kind::DatabaseWait);
            m_after->addText(QStringLiteral("scanned"));
            m_after->run([&] { seen << QStringLiteral("first: ") + m_buffer; });
        }
        m_after->run([&] { seen << QStringLiteral("second"); });
        QCOMPARE(seen, QStringList());
        QVERIFY(m_after->commandRunning());
    }
    QCOMPARE(seen, QStringList({"first: scanned", "second"}));
    m_after->run([&] { seen << QStringLiteral("at once"); });
    QCOMPARE(seen.constLast(), QStringLiteral("at once"));
}

// A wait returns into the database call it waited for: what waited runs only once that call and
// its caller have returned to the event loop.
void AfterCommandTest::waitOutsideACommandLeavesWhatWaitedToTheEventLoop()
{
    bool ran = false;
    {
        const AfterCommand::Running waiting(*m_after, Kind::DatabaseWait);
        QVERIFY(m_after->waitingForDatabase());
        m_after->addText(QStringLiteral("scanned"));
        m_after->run([&] { ran = true; });
    }
    QVERIFY(!ran);
    QCOMPARE(m_buffer, QString());
    QTRY_VERIFY(ran);
    QCOMPARE(m_buffer, QStringLiteral("scanned"));
}

void AfterCommandTest::actionAskedForWhileWhatWaitedRunsTakesItsTurn()
{
    QStringList seen;
    {
        const AfterCommand::Running command(*m_after, Kind::Command);
        m_after->run([&] {
            // As a message box's event loop would deliver another failure.
            m_after->run([&] { seen << QStringLiteral("second"); });
            seen << QStringLiteral("first");
        });
    }
    QCOMPARE(seen, QStringList({"first", "second"}));
}

QTEST_GUILESS_MAIN(AfterCommandTest)
#include "test_aftercommand.moc"
