/*
 * Checks the support log by opening a SupportLog on a file, sending it events and comparing what
 * the file then holds. Events go through the free function logSupportEvent() or Qt's own messages,
 * neither of which is given the log, so they depend on which log is open at that moment. For this
 * reason the tests keep the log in a scope and log inside it, or outside it on purpose.
 * supportLogEvents() gives back the event texts in file order, without their time stamps.
 */
#include "SupportLogEvents.h"
#include "TestFiles.h"

#include "platform/SupportLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// What reached the message handler that was there before the log.
QStringList handedOn;
// A Qt message handler is a plain function without user data, so the list has to be a global. It
// is appended to without a lock, which suits messages from one thread.
void rememberMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    handedOn << message;
}

} // namespace

class SupportLogTest : public QObject
{
    Q_OBJECT

private slots:
    void eachEventIsOneTimeStampedLine();
    void qtWarningsJoinTheLogAndStillGoWhereTheyWent();
    void fullLogMovesAsideAndTheTwoStayBounded();
    void linesFromSeveralThreadsStayWhole();
    void unwritableLogIsGivenUpQuietly();

private:
    // Shared by all tests of the class, so each one uses a file name of its own.
    QTemporaryDir m_folder;
};

void SupportLogTest::eachEventIsOneTimeStampedLine()
{
    // The folder "one" does not exist yet; opening the log has to make it.
    const QString path = m_folder.filePath(QStringLiteral("one/stocktake.log"));
    // With no log open the event is dropped, not kept for the next log, and the same holds for the
    // one after the scope.
    logSupportEvent(QStringLiteral("before the log opened"));
    {
        SupportLog log(path);
        logSupportEvent(QStringLiteral("Start"));
        // Each line break becomes " / " so that an event stays on one line. CR LF counts as one
        // break, so "first\r\nsecond" gives one separator, not two.
        logSupportEvent(QStringLiteral("Error Printing / first\r\nsecond\nthird\rfourth"));
        logSupportEvent(QStringLiteral("Größe ü"));
    }
    logSupportEvent(QStringLiteral("after it closed"));
    QCOMPARE(supportLogEvents(path),
             QStringList({QStringLiteral("Start"),
                          QStringLiteral("Error Printing / first / second / third / fourth"),
                          QStringLiteral("Größe ü")}));
}

void SupportLogTest::qtWarningsJoinTheLogAndStillGoWhereTheyWent()
{
    const QString path = m_folder.filePath(QStringLiteral("qt.log"));
    handedOn.clear();
    // Must be installed before the log opens, since the log passes messages on to the handler it
    // finds at that time.
    const QtMessageHandler original = qInstallMessageHandler(rememberMessage);
    {
        SupportLog log(path);
        qWarning("the display cannot be opened");
        qDebug("a developer's note");
        qCritical("a critical report");
    }
    // Put back before the comparisons, because a failing QCOMPARE returns at once and would leave
    // rememberMessage() installed.
    qInstallMessageHandler(original);
    // The debug message stays out of the log but is still handed on. The log adds the kind and
    // category, while the earlier handler gets the bare text.
    QCOMPARE(supportLogEvents(path),
             QStringList({QStringLiteral("Qt warning (default): the display cannot be opened"),
                          QStringLiteral("Qt critical (default): a critical report")}));
    QCOMPARE(handedOn, QStringList({QStringLiteral("the display cannot be opened"),
                                    QStringLiteral("a developer's note"),
                                    QStringLiteral("a critical report")}));
}

void SupportLogTest::fullLogMovesAsideAndTheTwoStayBounded()
{
    const QString path = m_folder.filePath(QStringLiteral("rotated.log"));
    constexpr qint64 limit = 1000;
    {
        SupportLog log(path, limit);
        for (int event = 1; event <= 100; ++event) {
            logSupportEvent(QStringLiteral("event %1").arg(event));
            // Checked after each event, so the file has to move aside before a line would take it
            // over the limit, not afterwards.
            QVERIFY2(QFileInfo(path).size() <= limit, qPrintable(QString::number(event)));
        }
    }
    // One older file is kept, so two files are the most that may exist after many moves.
    QVERIFY(!QFile::exists(path + QStringLiteral(".2")));
    const QStringList older = supportLogEvents(path + QStringLiteral(".1"));
    const QStringList newer = supportLogEvents(path);
    QVERIFY(!newer.isEmpty());
    // Shows that the log was moved because it was nearly full, not long before.
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() > limit / 2);
    // The two files hold the latest events, in order, with none missing between them.
    const QStringList latest = older + newer;
    QCOMPARE(latest.constLast(), QStringLiteral("event 100"));
    // "event " has six characters, so "event 42" gives 42. The number must be above 1, which shows
    // that the earliest events were given up.
    const int first = latest.constFirst().mid(6).toInt();
    QVERIFY(first > 1);
    for (int index = 0; index < latest.size(); ++index)
        QCOMPARE(latest.at(index), QStringLiteral("event %1").arg(first + index));
}

void SupportLogTest::linesFromSeveralThreadsStayWhole()
{
    const QString path = m_folder.filePath(QStringLiteral("threads.log"));
    constexpr int threads = 4;
    constexpr int eventsEach = 500;
    {
        SupportLog log(path);
        std::vector<std::unique_ptr<QThread>> writers;
        for (int thread = 0; thread < threads; ++thread) {
            // The loop variable is captured by value, because it changes while the threads run.
            // The constant eventsEach needs no capture.
            writers.emplace_back(QThread::create([thread] {
                for (int event = 0; event < eventsEach; ++event)
                    logSupportEvent(QStringLiteral("thread %1 event %2 %3")
                                        .arg(thread)
                                        .arg(event)
                                        .arg(QString(100, u'x')));
            }));
            writers.back()->start();
        }
        // The threads must finish inside this scope, while the log is still open; events sent
        // after it closed would be missing from the count.
        for (const auto& writer : writers)
            QVERIFY(writer->wait(30000));
    }
    const QStringList events = supportLogEvents(path);
    QCOMPARE(events.size(), threads * eventsEach);
    // The anchors and the exact run of 100 x reject lines that were cut or mixed. The order
    // between threads is left open.
    const QRegularExpression whole(QStringLiteral(R"(^thread \d event \d+ x{100}$)"));
    for (const QString& event : events)
        QVERIFY2(whole.match(event).hasMatch(), qPrintable(event));
}

void SupportLogTest::unwritableLogIsGivenUpQuietly()
{
    // A file where the log's folder should be.
    const QString blocker = m_folder.filePath(QStringLiteral("blocker"));
    writeFileBytes(blocker, "a file");
    // Neither opening the log nor writing to it may throw or disturb the file in the way. The
    // caller is not told that the event was lost.
    SupportLog log(blocker + QStringLiteral("/stocktake.log"));
    logSupportEvent(QStringLiteral("nowhere to go"));
    QCOMPARE(readFileBytes(blocker), QByteArray("a file"));
}

QTEST_GUILESS_MAIN(SupportLogTest)
#include "test_supportlog.moc"
