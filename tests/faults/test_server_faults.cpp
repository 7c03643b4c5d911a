#include "FileSizeLimit.h"
#include "FirebirdTestServer.h"
#include "LocaleText.h"
#include "MainWindowFixture.h"
#include "PseudoTerminalPair.h"
#include "ServerRequests.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "scan/ResultGrids.h"

#include "ui/ProgramEntry.h"
#include "upload/StockTakeUpload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace ResultGrids;

namespace {

const QByteArray serverPassword = "Server-Fault-Secret-4";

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
               "). Nothing can be checked or uploaded until the program is started again."));
}

// How many requests each step of an upload sends: staging, merging and the commit
// (uploadReadyRows), then the reports (tryPrintUploadedBays).
struct UploadRequests
{
    int stagingAndCommit = 0;
    int printing = 0;
};

const QString rowsSaved = QStringLiteral("\n\nThe stock-take rows were saved.");

} // namespace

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
        m_fixture.reset();
        if (!m_server->isRunning())
            m_server->start();
    }
    void cleanupTestCase() { m_server.reset(); }

    void serverKilledDuringAValidationPass();
    void serverKilledDuringARecheck();
    void serverKilledDuringAnUpload_data();
    void serverKilledDuringAnUpload();
    void dumpLogReachesItsSizeLimitMidPass_data();
    void dumpLogReachesItsSizeLimitMidPass();

private:
    // A new run of the program on the server as it is now.
    TfrmMain& startRun()
    {
        m_fixture.reset();
        writeSettings();
        m_fixture.emplace(m_installation);
        return *m_fixture->window;
    }

    // The settings of a run: the database on the server.
    void writeSettings()
    {
        m_installation.writeDatabaseSettings(m_server->databaseName(m_installation.databasePath()));
    }
    // The program started again on the same window: a new data module, as a new run has.
    void restartDataModule()
    {
        TfrmMain& window = *m_fixture->window;
        window.setDataModule(nullptr);
        m_fixture->dm.reset();
        writeSettings();
        m_fixture->dm = createDataModule(window, [this](const OperatorMessage& message) {
            m_fixture->messages << message.text;
        });
        window.setDataModule(m_fixture->dm.get());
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
    QStringList stockTakeRows(const QStringList& bays)
    {
        IBQuery& query = m_fixture->dm->IBQuery1;
        query.open(QStringLiteral("select location || '|' || item_number || '|' || sise || '|' || "
                                  "qty as line from stock_take where location in (?, ?) "
                                  "order by location"),
                   {bays[0], bays[1]});
        QStringList rows;
        for (; !query.eof(); query.next())
            rows << query.fieldAsString(QStringLiteral("line"));
        query.close();
        return rows;
    }
    qint64 stagingRows()
    {
        IBQuery& query = m_fixture->dm->IBQuery1;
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

    // The window goes on: a pass and an upload each say that the connection is gone and change
    // nothing, the upload keeping the ready rows for a later run.
    QVERIFY(window.Button4->isEnabled() && !window.Memo1->isReadOnly());
    const QStringList readyRows = filledRows(*window.SGAllGood);
    for (QPushButton* command : {window.Button4, window.Button1})
        QTest::mouseClick(command, Qt::LeftButton);
    QCOMPARE(m_fixture->messages.size(), 3);
    QVERIFY(std::all_of(m_fixture->messages.cbegin(), m_fixture->messages.cend(),
                        isLostConnectionMessage));
    QCOMPARE(window.Memo1->toPlainText(), lines.mid(2).join(u'\n'));
    QCOMPARE(filledRows(*window.SGErrors), QStringList{"|||"});
    QCOMPARE(filledRows(*window.SGAllGood), readyRows);
    QCOMPARE(window.StaticText1->text(), QStringLiteral("5"));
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
        uploadReadyRows(dm, *window.SGAllGood, slUploadedLocations, [](const QList<int>&) {
            qFatal("no bay of this upload was counted elsewhere");
        });
        requests.stagingAndCommit = counted.count();
    }
    {
        ServerRequests counted(m_server->port());
        if (const auto failure = tryPrintUploadedBays(dm, slUploadedLocations, reports))
            qFatal("printing failed: %s", qPrintable(*failure));
        requests.printing = counted.count();
    }
    return requests;
}

void ServerFaultsTest::serverKilledDuringAnUpload_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("committed"); // the request comes after the commit

    const UploadRequests requests = countUploadRequests();
    // The Upload button must send just these requests, or some would be left out below.
    TfrmMain& window = startRun();
    prepareUpload(window);
    {
        ServerRequests counted(m_server->port());
        window.Button1Click();
        QCOMPARE(counted.count(), requests.stagingAndCommit + requests.printing);
    }
    QCOMPARE(m_fixture->messages, QStringList());
    QVERIFY(requests.stagingAndCommit >= 9 && requests.printing >= 2);

    int request = 0;
    const auto addRows = [&request](const char* step, int count, bool committed) {
        for (int inStep = 1; inStep <= count; ++inStep)
            QTest::addRow("%s, request %d of %d", step, inStep, count) << ++request << committed;
    };
    addRows("staging, merging and commit", requests.stagingAndCommit, false);
    addRows("reports", requests.printing, true);
}

// The server dies just as the upload's n-th request is about to reach it, for every n: each
// statement, the commit and each report query in turn meet a dead server. Up to the commit
// nothing is saved and everything stays for a retry; after it the rows are saved, the operator
// starts afresh and learns that the reports are missing.
void ServerFaultsTest::serverKilledDuringAnUpload()
{
    QFETCH(int, request);
    QFETCH(bool, committed);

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
    if (committed) {
        QCOMPARE(m_fixture->messages, QStringList{"Error Printing"});
        const QString informative = m_fixture->informativeTexts.constLast();
        QVERIFY2(informative.endsWith(rowsSaved) &&
                     isLostConnectionMessage(informative.chopped(rowsSaved.size())),
                 qPrintable(informative));
        QCOMPARE(window.SGAllGood->rowCountValue(), 2);
        QCOMPARE(window.StaticText1->text(), QStringLiteral("0"));
        QCOMPARE(window.TextBox1->text(), QString());
        m_server->start();
        restartDataModule();
        QCOMPARE(stockTakeRows(bays), savedRows);
        QCOMPARE(stagingRows(), qint64(0));
        return;
    }
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(isLostConnectionMessage(m_fixture->messages.last()),
             qPrintable(m_fixture->messages.join(u'\n')));
    QCOMPARE(filledRows(*window.SGAllGood), readyRows);
    QCOMPARE(window.StaticText1->text(), QStringLiteral("7"));
    QCOMPARE(window.TextBox1->text(), QStringLiteral("Ann"));

    // The server comes back and the program is started again: nothing of the failed upload
    // was committed, and the rows still in the grid go up once.
    m_server->start();
    restartDataModule();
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
