#include "FileSizeLimit.h"
#include "FirebirdTestServer.h"
#include "ImportedText.h"
#include "LocaleText.h"
#include "MainWindowFixture.h"
#include "PseudoTerminalPair.h"
#include "ServerRequests.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "scan/ResultGrids.h"
#include "upload/StockTakeUpload.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace ResultGrids;

namespace {

// A bound that no command may take when the server is away, loose enough for a loaded machine
// and well below the minutes that a connection without a timeout would wait.
constexpr qint64 commandLimitMs = 30000;

const QByteArray serverPassword = "Server-Fault-Secret-4";
constexpr int noAnswerSeconds = 4;

// What the operator is told when the server stopped answering a command's call.
bool isNoAnswerMessage(const QString& message)
{
    return message.contains(
        QStringLiteral("(the database did not answer for %1 seconds)").arg(noAnswerSeconds));
}

// What the window's thread did while the server was stopped: it handled timer events, and showed
// the wait cursor once a call had waited a while.
struct WhileStopped
{
    int timerEvents = 0;
    bool waitCursorShown = false;
};

class StoppedServerWatch
{
public:
    explicit StoppedServerWatch(const FirebirdTestServer& server)
    {
        m_ticks.callOnTimeout([this, &server] {
            if (!server.isPaused())
                return;
            ++m_seen.timerEvents;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            m_seen.waitCursorShown |= cursor && cursor->shape() == Qt::WaitCursor;
        });
        m_ticks.start(100);
    }
    const WhileStopped& seen() const { return m_seen; }

private:
    QTimer m_ticks;
    WhileStopped m_seen;
};

bool isOpenInThisProcess(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(descriptors.filePath(entry)).symLinkTarget() == target)
            return true;
    }
    return false;
}

// What the operator is told once the server is gone, whichever request met it first.
bool isLostConnectionMessage(const QString& message)
{
    return message.startsWith(QStringLiteral("The connection to the database was lost (")) &&
           message.endsWith(QStringLiteral(
               "). The command stopped there; the next one connects to the database again."));
}

// What the operator is told when the connection was lost before an upload's commit.
bool isUploadSavedNothingMessage(const QString& message)
{
    const QString savedNothing =
        QStringLiteral(" The upload saved nothing: its ready rows are kept for the next Upload.");
    return message.endsWith(savedNothing) &&
           isLostConnectionMessage(message.chopped(savedNothing.size()));
}

// What the operator is told when the commit of an upload got no answer.
bool isUploadInDoubtMessage(const QString& message)
{
    return message.startsWith(QStringLiteral(
        "The upload may or may not have been saved: the connection to the database was lost "
        "before the database confirmed it (The connection to the database was lost ("));
}

const QString savedAfterAll =
    QStringLiteral("The last upload, which could not be confirmed, was saved.");
const QString notSavedAfterAll =
    QStringLiteral("The last upload, which could not be confirmed, was not saved.");

bool isUnreachableMessage(const QString& message)
{
    return message.startsWith(QStringLiteral("The database cannot be reached (")) &&
           message.endsWith(
               QStringLiteral("). Nothing was changed. Try again once the database is back."));
}

// How many requests each step of an upload sends: the check that the connection still reaches
// the server, staging, merging and the commit (uploadReadyRows), then the reports
// (tryPrintUploadedBays).
struct UploadRequests
{
    int connectionCheck = 0;
    int stagingAndCommit = 0;
    int printing = 0;
};

// The step of an upload that meets the dead server, and so what the operator learns.
enum class UploadStep
{
    ConnectionCheck,
    StagingAndCommit,
    Commit,
    Printing,
};

const QString rowsSaved = QStringLiteral("\n\nThe stock-take rows were saved.");

} // namespace

Q_DECLARE_METATYPE(UploadStep)

// The POS database server failing under the program: killed while a command runs.
class ServerFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server.emplace(m_installation.prefix() + QStringLiteral("/server"), serverPassword);
        m_server->start();
        m_installation.createDatabase(validationFixtureSql,
                                      m_server->databaseName(m_installation.databasePath()));
    }
    // A test that killed the server leaves it running again for the next one (and its data).
    void cleanup()
    {
        m_server->resume();
        m_fixture.reset();
        if (!m_server->isRunning())
            m_server->start();
    }
    void cleanupTestCase() { m_server.reset(); }

    void serverKilledDuringAValidationPass();
    void serverKilledDuringARecheck();
    void serverRestartedBetweenCommands();
    void serverKilledDuringAnUpload_data();
    void serverKilledDuringAnUpload();
    void serverStoppedDuringAValidationPass();
    void serverStoppedDuringAnUpload_data();
    void serverStoppedDuringAnUpload();
    void scannerTextAndASignalDuringAWait();
    void dumpLogReachesItsSizeLimitMidPass_data();
    void dumpLogReachesItsSizeLimitMidPass();

private:
    // A new run of the program on the server as it is now.
    TfrmMain& startRun()
    {
        m_fixture.reset();
        writeSettings();
        m_fixture.emplace(m_installation);
        // A server that stops answering is given up after this long: shorter than the setting
        // allows, which keeps it above an upload's wait for another station.
        m_fixture->window->session().dataModule().IBDatabase1.setNoAnswerBound(
            std::chrono::seconds(noAnswerSeconds));
        return *m_fixture->window;
    }

    // The settings of a run: the database on the server.
    void writeSettings()
    {
        m_installation.writeDatabaseSettings(m_server->databaseName(m_installation.databasePath()));
    }
    // Two ready rows in two new bays, the scanner user and a printer file, as before an upload.
    QStringList prepareUpload(TfrmMain& window)
    {
        const QStringList bays{QString::number(m_nextBay), QString::number(m_nextBay + 1)};
        m_nextBay += 2;
        window.Memo1->setPlainText(scanLine(bays[0], "123456789974", "00003") + u'\n' +
                                   scanLine(bays[1], "12345678", "00004"));
        window.Button4Click();
        window.TextBox1->setText(QStringLiteral("Ann"));
        window.Printer_COM = m_installation.prefix() + QStringLiteral("/printer.txt");
        return bays;
    }
    // The rows of these bays as the run's next command would read them, attached again if need be.
    QStringList stockTakeRows(const QStringList& bays)
    {
        IBQuery& query = m_fixture->window->session().connectedDataModule().IBQuery1;
        SqlParams params;
        for (const QString& bay : bays)
            params.push_back(bay);
        const QString places = QStringList(bays.size(), QStringLiteral("?")).join(u',');
        query.open(QStringLiteral("select location || '|' || item_number || '|' || sise || '|' || "
                                  "qty as line from stock_take where location in (%1) "
                                  "order by location")
                       .arg(places),
                   params);
        QStringList rows;
        for (; !query.eof(); query.next())
            rows << query.fieldAsString(QStringLiteral("line"));
        query.close();
        return rows;
    }
    qint64 stagingRows()
    {
        IBQuery& query = m_fixture->window->session().connectedDataModule().IBQuery1;
        query.open(QStringLiteral("select count(*) as found from stock_count"));
        return query.fieldAsInteger(QStringLiteral("found"));
    }
    UploadRequests countUploadRequests();

    PosTestInstallation m_installation;
    std::optional<FirebirdTestServer> m_server;
    std::optional<MainWindowFixture> m_fixture;
    int m_nextBay = 3000;
};

void ServerFaultsTest::serverKilledDuringAValidationPass()
{
    TfrmMain& window = startRun();
    const QStringList lines{
        scanLine("2101", "12345678", "00002"),     scanLine("2102", "123456789974", "00003"),
        scanLine("2103", "2000", "00004"), // its department not asked before the server died
        scanLine("2104", "999999999001", "00005"), scanLine("2105", "123456789974", "00007"),
        scanLine("2101", "12345678", "00006"), // item and bay asked before the server died
    };
    window.Memo1->setPlainText(lines.join(u'\n'));
    QFile::remove(m_fixture->dumpLogPath(m_installation));
    // The server dies as the first request after the second ready row leaves: the third
    // line's department.
    {
        ServerRequests killing(m_server->port(), [&](int) {
            if (window.SGAllGood->rowCountValue() == 4 && m_server->isRunning())
                m_server->kill();
        });
        QTest::mouseClick(window.Button4, Qt::LeftButton);
    }

    // The pass stops at the line that met the dead server: the lines before it are in the grids,
    // that line and the ones after it stay in the buffer, unexamined, and the operator is told
    // once why.
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(isLostConnectionMessage(m_fixture->messages.first()),
             qPrintable(m_fixture->messages.first()));
    QCOMPARE(filledRows(*window.SGAllGood),
             withSystemDecimals({"2101 |100000005|001|2|0.12|Socks",
                                 "2102 |123456789|M|3|12.50|Blue Shirt", "|Total||5||"}));
    QCOMPARE(filledRows(*window.SGErrors), QStringList{"|||"});
    QCOMPARE(window.Memo1->toPlainText(), lines.mid(2).join(u'\n'));
    QCOMPARE(window.StaticText1->text(), QStringLiteral("5"));

    // While the server is away, every command that needs the database says so within seconds and
    // changes nothing: not the buffer, the grids, the counter, the scanner user nor the dump log.
    QVERIFY(window.Button4->isEnabled() && !window.Memo1->isReadOnly());
    const QString unexamined = window.Memo1->toPlainText();
    const QStringList readyRows = filledRows(*window.SGAllGood);
    const QByteArray dumpLog = readFileBytes(m_fixture->dumpLogPath(m_installation));
    window.TextBox1->setText(QStringLiteral("Ann"));
    for (QPushButton* command : {window.Button4, window.Button5, window.Button1, window.Button8}) {
        m_fixture->messages.clear();
        QElapsedTimer took;
        took.start();
        command->click();
        QVERIFY2(took.elapsed() < commandLimitMs, qPrintable(command->text()));
        QCOMPARE(m_fixture->messages.size(), 1);
        QVERIFY2(isUnreachableMessage(m_fixture->messages.first()),
                 qPrintable(command->text() + ": " + m_fixture->messages.first()));
        QCOMPARE(window.Memo1->toPlainText(), unexamined);
        QCOMPARE(filledRows(*window.SGErrors), QStringList{"|||"});
        QCOMPARE(filledRows(*window.SGAllGood), readyRows);
        QCOMPARE(window.StaticText1->text(), QStringLiteral("5"));
        QCOMPARE(window.TextBox1->text(), QStringLiteral("Ann"));
        QCOMPARE(readFileBytes(m_fixture->dumpLogPath(m_installation)), dumpLog);
    }

    // The server comes back: the next pass attaches again and examines the lines left, as one
    // pass without the outage would have, and the upload saves every ready row once.
    m_server->start();
    m_fixture->messages.clear();
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList());
    QCOMPARE(window.Memo1->toPlainText(), QString());
    QCOMPARE(filledRows(*window.SGAllGood),
             withSystemDecimals({"2101 |100000005|001|2|0.12|Socks",
                                 "2102 |123456789|M|3|12.50|Blue Shirt",
                                 "2105 |123456789|M|7|12.50|Blue Shirt",
                                 "2101 |100000005|001|6|0.12|Socks", "|Total||18||"}));
    QCOMPARE(filledRows(*window.SGErrors),
             QStringList({"2103 |2000          |4|The Size Is Not Valid For This Department",
                          "2104 |999999999001  |5|Item Number Is Not Valid", "|||"}));
    QCOMPARE(window.StaticText1->text(), QStringLiteral("18"));
    // The dump log has each line once, the one the outage stopped at included.
    QCOMPARE(readFileBytes(m_fixture->dumpLogPath(m_installation)), scanFileBytes(lines));
    window.Printer_COM = m_installation.prefix() + QStringLiteral("/printer.txt");
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList());
    QCOMPARE(stockTakeRows({"2101", "2102", "2105"}),
             QStringList({"2101|100000005|001|8", "2102|123456789|M|3", "2105|123456789|M|7"}));
}

// The server dies during a recheck, after its first row moved: the recheck stops at the row that
// met the dead server, which keeps its place and its text, as do the rows after it, even one
// whose answers the recheck already has.
void ServerFaultsTest::serverKilledDuringARecheck()
{
    TfrmMain& window = startRun();
    const QString bay = QString::number(m_nextBay++);
    window.Memo1->setPlainText(scanLine(bay, "123456789974", "0002x") + u'\n' +
                               scanLine(bay, "2000", "0003x") + u'\n' +
                               scanLine(bay, "123456789974", "0004x"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QCOMPARE(window.SGErrors->rowCountValue(), 5);
    for (int row = 1; row <= 3; ++row)
        window.SGErrors->setCell(ErrorColumn::Quantity, row, QString::number(row + 1));
    // The first row moves on its department's answer; the second asks for its own department.
    {
        ServerRequests killing(m_server->port(), [&](int) {
            if (window.SGAllGood->rowCountValue() == 3 && m_server->isRunning())
                m_server->kill();
        });
        QTest::mouseClick(window.Button5, Qt::LeftButton);
    }

    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(isLostConnectionMessage(m_fixture->messages.first()),
             qPrintable(m_fixture->messages.first()));
    QCOMPARE(filledRows(*window.SGErrors), QStringList({bay + " |2000          |3|Error",
                                                        bay + " |123456789974  |4|Error", "|||"}));
    QCOMPARE(filledRows(*window.SGAllGood).first(),
             withSystemDecimals(bay + " |123456789|M|2|12.50|Blue Shirt"));
    QCOMPARE(window.StaticText1->text(), QStringLiteral("2"));
}

// The server is stopped and started again between two commands, as at a night's maintenance:
// the next command finds the connection gone before it asks anything, attaches again and runs
// as if nothing had happened.
void ServerFaultsTest::serverRestartedBetweenCommands()
{
    TfrmMain& window = startRun();
    const QString bay = QString::number(m_nextBay++);
    window.Memo1->setPlainText(scanLine(bay, "12345678", "00002"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    m_server->stop();
    m_server->start();

    window.Memo1->setPlainText(scanLine(bay, "123456789974", "00003"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    window.Printer_COM = m_installation.prefix() + QStringLiteral("/printer.txt");
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList());
    QCOMPARE(stockTakeRows({bay}), QStringList({bay + "|100000005|001|2", bay + "|123456789|M|3"}));
}

// An upload through the same calls as the Upload button, each step's requests counted.
UploadRequests ServerFaultsTest::countUploadRequests()
{
    TfrmMain& window = startRun();
    prepareUpload(window);
    TDM1& dm = *m_fixture->dm;
    BayReportSettings reports;
    reports.printerDevice = window.Printer_COM;
    reports.scannedBy = window.TextBox1->text();
    QStringList slUploadedLocations;
    UploadRequests requests;
    {
        ServerRequests counted(m_server->port());
        dm.reconnectIfLost();
        requests.connectionCheck = counted.count();
    }
    {
        ServerRequests counted(m_server->port());
        uploadReadyRows(
            dm, *window.SGAllGood, slUploadedLocations,
            [](const QList<int>&) { qFatal("no bay of this upload was counted elsewhere"); },
            [](qint64, const UploadedRows&) {});
        requests.stagingAndCommit = counted.count();
    }
    {
        ServerRequests counted(m_server->port());
        if (const auto failure = tryPrintUploadedBays(dm, slUploadedLocations, reports).failure)
            qFatal("printing failed: %s", qPrintable(*failure));
        requests.printing = counted.count();
    }
    return requests;
}

void ServerFaultsTest::serverKilledDuringAnUpload_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<UploadStep>("step");

    const UploadRequests requests = countUploadRequests();
    // The Upload button must send just these requests, or some would be left out below.
    TfrmMain& window = startRun();
    prepareUpload(window);
    {
        ServerRequests counted(m_server->port());
        window.Button1Click();
        QCOMPARE(counted.count(),
                 requests.connectionCheck + requests.stagingAndCommit + requests.printing);
    }
    QCOMPARE(m_fixture->messages, QStringList());
    QVERIFY(requests.connectionCheck == 1 && requests.stagingAndCommit >= 9 &&
            requests.printing >= 2);

    int request = 0;
    const auto addRows = [&request](const char* name, int count, UploadStep step) {
        for (int inStep = 1; inStep <= count; ++inStep)
            QTest::addRow("%s, request %d of %d", name, inStep, count) << ++request << step;
    };
    addRows("connection check", requests.connectionCheck, UploadStep::ConnectionCheck);
    addRows("staging and merging", requests.stagingAndCommit - 1, UploadStep::StagingAndCommit);
    addRows("commit", 1, UploadStep::Commit);
    addRows("reports", requests.printing, UploadStep::Printing);
}

// The server dies just as the upload's n-th request is about to reach it, for every n: the
// check of the connection, each statement, the commit and each report query in turn meet a dead
// server. Up to the commit nothing is saved and everything stays for a retry, which the same run
// makes once the server is back; a commit that got no answer is in doubt until then, and the
// retry first learns that it was not saved; after it the rows are saved, the operator starts
// afresh and learns that the reports are missing.
void ServerFaultsTest::serverKilledDuringAnUpload()
{
    QFETCH(int, request);
    QFETCH(UploadStep, step);

    TfrmMain& window = startRun();
    const QStringList bays = prepareUpload(window);
    const QStringList readyRows = filledRows(*window.SGAllGood);
    bool killed = false;
    {
        ServerRequests counted(m_server->port(), [&](int sent) {
            if (sent == request) {
                m_server->kill();
                killed = true;
            }
        });
        QTest::mouseClick(window.Button1, Qt::LeftButton);
    }
    QVERIFY(killed);
    const QStringList savedRows{bays[0] + "|123456789|M|3", bays[1] + "|100000005|001|4"};
    if (step == UploadStep::Printing) {
        QCOMPARE(m_fixture->messages, QStringList{"Error Printing"});
        const QString informative = m_fixture->informativeTexts.constLast();
        QVERIFY2(informative.endsWith(rowsSaved) &&
                     isLostConnectionMessage(informative.chopped(rowsSaved.size())),
                 qPrintable(informative));
        QCOMPARE(window.SGAllGood->rowCountValue(), 2);
        QCOMPARE(window.StaticText1->text(), QStringLiteral("0"));
        QCOMPARE(window.TextBox1->text(), QString());
        m_server->start();
        QCOMPARE(stockTakeRows(bays), savedRows);
        QCOMPARE(stagingRows(), qint64(0));
        return;
    }
    QCOMPARE(m_fixture->messages.size(), 1);
    const QString& told = m_fixture->messages.last();
    QVERIFY2(step == UploadStep::ConnectionCheck ? isUnreachableMessage(told)
             : step == UploadStep::Commit        ? isUploadInDoubtMessage(told)
                                                 : isUploadSavedNothingMessage(told),
             qPrintable(told));
    // A commit that got no answer leaves the upload in doubt until the server answers again.
    QCOMPARE(window.session().uploadInDoubt(), step == UploadStep::Commit);
    QCOMPARE(filledRows(*window.SGAllGood), readyRows);
    QCOMPARE(window.StaticText1->text(), QStringLiteral("7"));
    QCOMPARE(window.TextBox1->text(), QStringLiteral("Ann"));

    // The server comes back and the run goes on: nothing of the failed upload was committed, and
    // the rows still in the grid go up once.
    m_server->start();
    QCOMPARE(stockTakeRows(bays), QStringList());
    QCOMPARE(stagingRows(), qint64(0));
    m_fixture->messages.clear();
    PseudoTerminalPair printer; // keeps every report, where a file keeps only the last
    QVERIFY(printer.start());
    window.Printer_COM = printer.programEnd();
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList());
    QCOMPARE(stockTakeRows(bays), savedRows);
    QCOMPARE(window.StaticText1->text(), QStringLiteral("0"));
    const QByteArray printed =
        printer.receiveUntil([](const QByteArray& bytes) { return bytes.count("Signed : ") >= 2; });
    QCOMPARE(printed.count("Signed : "), 2);
    QVERIFY(printed.contains("Location   :" + bays[0].toLatin1() + "\r\n"));
    QVERIFY(printed.contains("Location   :" + bays[1].toLatin1() + "\r\n"));
}

// The server stops answering (it hangs, or a cable was pulled: its connections stay open and
// silent) as a pass asks about the second line. The window keeps handling its events while it
// waits, shows the wait cursor, and gives the call up after its bound, with the server still
// stopped: the first line is in the grids, the others stay in the buffer. Once the server goes on,
// the next pass attaches again and examines them, each line once.
void ServerFaultsTest::serverStoppedDuringAValidationPass()
{
    TfrmMain& window = startRun();
    const QString bay = QString::number(m_nextBay++);
    const QStringList lines{scanLine(bay, "12345678", "00002"),
                            scanLine(bay, "123456789974", "00003"),
                            scanLine(bay, "999999999001", "00005")};
    window.Memo1->setPlainText(lines.join(u'\n'));
    const StoppedServerWatch watch(*m_server);
    bool stoppedAtTheEnd = false;
    {
        ServerRequests stopping(m_server->port(), [&](int) {
            if (window.SGAllGood->rowCountValue() == 3 && !m_server->isPaused())
                m_server->pause();
        });
        QTest::mouseClick(window.Button4, Qt::LeftButton);
        stoppedAtTheEnd = m_server->isPaused();
    }
    QVERIFY(stoppedAtTheEnd);
    QVERIFY(watch.seen().timerEvents > 0);
    QVERIFY(watch.seen().waitCursorShown);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(isLostConnectionMessage(m_fixture->messages.first()) &&
                 isNoAnswerMessage(m_fixture->messages.first()),
             qPrintable(m_fixture->messages.first()));
    QCOMPARE(window.Memo1->toPlainText(), lines.mid(1).join(u'\n'));
    QCOMPARE(filledRows(*window.SGAllGood),
             withSystemDecimals({bay + " |100000005|001|2|0.12|Socks", "|Total||2||"}));

    m_server->resume();
    m_fixture->messages.clear();
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList());
    QCOMPARE(window.Memo1->toPlainText(), QString());
    QCOMPARE(filledRows(*window.SGAllGood),
             withSystemDecimals({bay + " |100000005|001|2|0.12|Socks",
                                 bay + " |123456789|M|3|12.50|Blue Shirt", "|Total||5||"}));
    QCOMPARE(filledRows(*window.SGErrors),
             QStringList({bay + " |999999999001  |5|Item Number Is Not Valid", "|||"}));
}

void ServerFaultsTest::serverStoppedDuringAnUpload_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("atTheCommit");
    const UploadRequests requests = countUploadRequests();
    QTest::newRow("staging") << requests.connectionCheck + 3 << false;
    QTest::newRow("the commit sent, its answer awaited")
        << requests.connectionCheck + requests.stagingAndCommit << true;
}

// The server stops as a request of an upload is about to reach it: a statement while staging, or
// the commit, which reaches the server only to wait there unread. The upload gives up after its
// bound with the server still stopped; a commit without an answer leaves the upload in doubt.
// Either way each row ends in Stock_take once.
void ServerFaultsTest::serverStoppedDuringAnUpload()
{
    QFETCH(int, request);
    QFETCH(bool, atTheCommit);
    TfrmMain& window = startRun();
    const QStringList bays = prepareUpload(window);
    bool stoppedAtTheEnd = false;
    {
        ServerRequests stopping(m_server->port(), [&](int sent) {
            if (sent == request)
                m_server->pause();
        });
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        stoppedAtTheEnd = m_server->isPaused();
    }
    QVERIFY(stoppedAtTheEnd);
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(isNoAnswerMessage(m_fixture->messages.first()) &&
                 (atTheCommit ? isUploadInDoubtMessage(m_fixture->messages.first())
                              : isUploadSavedNothingMessage(m_fixture->messages.first())),
             qPrintable(m_fixture->messages.first()));
    QCOMPARE(window.session().uploadInDoubt(), atTheCommit);
    QCOMPARE(window.StaticText1->text(), QStringLiteral("7"));

    // The server goes on and, having read the closed connection, ends the transaction: whether it
    // carried out the commit first is its own affair. The commands settle the upload once the
    // transaction has ended, and the operator is told what became of it: rows that were not saved
    // stay for the next Upload; a saved upload's bay reports are printed then.
    m_server->resume();
    PseudoTerminalPair printer;
    QVERIFY(printer.start());
    window.Printer_COM = printer.programEnd();
    m_fixture->messages.clear();
    QDeadlineTimer settling(60000);
    while (window.session().uploadInDoubt() && !settling.hasExpired())
        QTest::mouseClick(window.Button4, Qt::LeftButton);
    QVERIFY(!window.session().uploadInDoubt());
    const bool saved = window.StaticText1->text() == QStringLiteral("0");
    if (atTheCommit) {
        QVERIFY2(m_fixture->messages.endsWith(saved ? savedAfterAll : notSavedAfterAll),
                 qPrintable(m_fixture->messages.join(u'\n')));
        QCOMPARE(m_fixture->messages.count(savedAfterAll) +
                     m_fixture->messages.count(notSavedAfterAll),
                 1);
    }
    if (saved) {
        QVERIFY(m_fixture->informativeTexts.constLast().endsWith(
            QStringLiteral("The reports of its bays (%1) were printed.").arg(bays.join(", "))));
        const QByteArray printed = printer.receiveUntil(
            [](const QByteArray& bytes) { return bytes.count("Signed : ") >= 2; });
        QVERIFY2(printed.contains("Location   :" + bays[0].toLatin1() + "\r\n") &&
                     printed.contains("Location   :" + bays[1].toLatin1() + "\r\n"),
                 printed.constData());
    } else {
        QCOMPARE(stockTakeRows(bays), QStringList());
        m_fixture->messages.clear();
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        QCOMPARE(m_fixture->messages, QStringList());
    }
    QCOMPARE(window.StaticText1->text(), QStringLiteral("0"));
    QCOMPARE(stockTakeRows(bays),
             QStringList({bays[0] + "|123456789|M|3", bays[1] + "|100000005|001|4"}));
    QCOMPARE(stagingRows(), qint64(0));
}

// While an upload waits for a stopped server, scanner text arrives and the session ends (a
// signal): the wait is cut short, the text is held and added at the end of the buffer once the
// command has returned, and the window closes only then, keeping the count for the next start.
void ServerFaultsTest::scannerTextAndASignalDuringAWait()
{
    TfrmMain& window = startRun();
    window.show();
    prepareUpload(window);
    const QString scanned = scanLine(QString::number(m_nextBay++), "123456789974", "00003") + u'\n';
    QStringList bufferDuringTheWait;
    QTimer duringTheWait;
    duringTheWait.callOnTimeout([&] {
        if (!m_server->isPaused())
            return;
        if (bufferDuringTheWait.isEmpty()) {
            window.ComPort1RxChar(scanned);
            window.closeForSignal();
        }
        bufferDuringTheWait << window.Memo1->toPlainText();
    });
    duringTheWait.start(100);
    bool visibleAtTheEnd = false;
    {
        ServerRequests stopping(m_server->port(), [&](int) { m_server->pause(); });
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        visibleAtTheEnd = window.isVisible();
    }
    m_server->resume();
    QCOMPARE(bufferDuringTheWait, QStringList{QString()});
    QVERIFY(visibleAtTheEnd);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.Memo1->toPlainText(), scanned);
    QVERIFY(window.countKeptForNextStart());
}

void ServerFaultsTest::dumpLogReachesItsSizeLimitMidPass_data()
{
    QTest::addColumn<int>("bytesOfSecondLine");
    QTest::newRow("limit just after the first line") << 0;
    QTest::newRow("limit inside the second line") << 10;
}

// The dump log takes the first line and then can grow no more: the pass stops there with the
// file closed. A later pass examines the rest, so every line ends in the grids once. The
// database is on the server, as the size limit holds for every file of this process.
void ServerFaultsTest::dumpLogReachesItsSizeLimitMidPass()
{
    QFETCH(int, bytesOfSecondLine);
    TfrmMain& window = startRun();
    const QString log = m_fixture->dumpLogPath(m_installation);
    const QByteArray earlier = "earlier pass\r\n";
    QFile earlierLog(log);
    QVERIFY(earlierLog.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(earlierLog.write(earlier), earlier.size());
    earlierLog.close();
    const QString bay = QString::number(m_nextBay++);
    const QStringList lines{scanLine(bay, "12345678", "00001"),
                            scanLine(bay, "123456789974", "00002"),
                            scanLine(bay, "999999999001", "00003")};
    window.Memo1->setPlainText(lines.join(u'\n'));
    {
        FileSizeLimit limit(earlier.size() + lines[0].size() + 2 + bytesOfSecondLine);
        QTest::mouseClick(window.Button4, Qt::LeftButton);
    }

    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(m_fixture->messages.first().contains(systemErrorText(EFBIG)),
             qPrintable(m_fixture->messages.first()));
    QVERIFY(!isOpenInThisProcess(log));
    QCOMPARE(filledRows(*window.SGAllGood),
             withSystemDecimals({bay + " |100000005|001|1|0.12|Socks", "|Total||1||"}));
    QCOMPARE(window.StaticText1->text(), QStringLiteral("1"));
    QCOMPARE(window.Memo1->toPlainText(), lines.mid(1).join(u'\n'));
    QVERIFY(window.Button4->isEnabled() && !window.Memo1->isReadOnly());

    m_fixture->messages.clear();
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList());
    QCOMPARE(filledRows(*window.SGAllGood),
             withSystemDecimals({bay + " |100000005|001|1|0.12|Socks",
                                 bay + " |123456789|M|2|12.50|Blue Shirt", "|Total||3||"}));
    QCOMPARE(filledRows(*window.SGErrors),
             QStringList({bay + " |999999999001  |3|Item Number Is Not Valid", "|||"}));
    // The log is never shortened: what part of the second line fitted stays before it.
    QCOMPARE(readFileBytes(log), earlier + lines[0].toLatin1() + "\r\n" +
                                     lines[1].toLatin1().left(bytesOfSecondLine) +
                                     lines[1].toLatin1() + "\r\n" + lines[2].toLatin1() + "\r\n");
}

QTEST_MAIN(ServerFaultsTest)
#include "test_server_faults.moc"
