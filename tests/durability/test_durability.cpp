#include "CountProcess.h"
#include "FirebirdTestServer.h"
#include "ImmutableFolder.h"
#include "ImportedText.h"
#include "IntakeTestHelpers.h"
#include "MainFormFields.h"
#include "PosTestInstallation.h"
#include "PseudoTerminalPair.h"
#include "ValidationFixture.h"
#include "XServer.h"

#include "count/JournalRecords.h"
#include "data/DataModule.h"
#include "scan/ScanBuffer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

const QByteArray serverPassword = "Durability-Test-7";
const QString restoredMessage =
    QStringLiteral("The count that was open when the program last stopped has been restored.");

// Six lines of six bays from `firstBay` on: the third with a bad quantity, the fifth with an
// unknown item; the others ready at once.
QStringList sixLines(int firstBay)
{
    QStringList lines;
    for (int index = 0; index < 6; ++index) {
        const QString bay = QString::number(firstBay + index);
        lines << scanLine(bay, index == 4 ? "999999999001" : "123456789974",
                          index == 2 ? "0000x" : "00002");
    }
    return lines;
}

// The lines that `scan-many <count> <firstBay>` hands the count program: one valid line per bay.
QStringList manyLines(int firstBay, int count)
{
    QStringList lines;
    for (int index = 0; index < count; ++index)
        lines << scanLine(QString::number(firstBay + index), "123456789974", "00001");
    return lines;
}

QString scanManyCommand(int firstBay, int count)
{
    return QStringLiteral("scan-many %1 %2").arg(count).arg(firstBay);
}

// A bay of five digits, or of three as a short-layout line gives it.
QString bayOf(const QString& line)
{
    return line.left(5).trimmed();
}

QStringList baysOf(const QStringList& lines)
{
    QStringList bays;
    for (const QString& line : lines)
        bays << bayOf(line);
    return bays;
}

// The messages a station showed, each restore's account of what came back and when left out.
QStringList messagesShown(const CountProcess& station)
{
    static const QRegularExpression restoredContents(
        QStringLiteral(R"( Restored: [^.]*, as last changed at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.)"));
    QStringList messages = station.messages();
    for (QString& message : messages)
        message.remove(restoredContents);
    return messages;
}

QString cutImportMessage(const QString& path)
{
    return restoredMessage + u' ' +
           QStringLiteral("The import of \"%1\" was cut off when the program stopped, so the scan "
                          "buffer is as it was before that import. Import the file again.")
               .arg(path);
}

// A long-layout scan file: one line per bay from firstBay on, each with its quantity's decimals
// and a date and time, as a count's export has them.
QStringList longLayoutLines(int firstBay, int count)
{
    QStringList lines = manyLines(firstBay, count);
    for (QString& line : lines)
        line += QStringLiteral(".00 07/03/2024 09:05:02");
    return lines;
}

// A short-layout scan file (location 1-3, barcode 4-15, quantity 16-20) of one line per bay from
// firstBay on (three digits), and the lines the count converts it to.
struct ShortLayoutFile
{
    QByteArray bytes;
    QStringList converted;
};

ShortLayoutFile shortLayoutFile(int firstBay, int count)
{
    QStringList lines;
    ShortLayoutFile file;
    for (int bay = firstBay; bay < firstBay + count; ++bay) {
        lines << QString::number(bay) + QStringLiteral("123456789974    1");
        file.converted << scanLine(QString::number(bay), "123456789974", "00001.00 ");
    }
    file.bytes = scanFileBytes(lines);
    return file;
}

// Buffer lines with the date and time that an import's conversion gave them left out (and those
// of long-layout lines of the same form, whose bays still tell them apart).
QStringList withoutStamps(const QStringList& lines)
{
    return withoutImportStamps(lines.join(u'\n')).split(u'\n');
}

} // namespace

// The count survives its process: the whole program, killed (SIGKILL) at many points or ended by
// a signal, then started again on the same POS installation, holds every scanned line in exactly
// one place (the buffer, the error grid, the ready grid or Stock_take), with the embedded engine
// and through a private server on loopback.
class DurabilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void killedAtEveryServerRequestLosesAndDoublesNothing_data();
    void killedAtEveryServerRequestLosesAndDoublesNothing();
    void killedDuringAPassLosesAndDoublesNothing_data();
    void killedDuringAPassLosesAndDoublesNothing();
    void killedDuringSerialIntakeKeepsWhatItRead();
    void signalEndsTheRunAndTheNextStartRestoresTheCount_data();
    void signalEndsTheRunAndTheNextStartRestoresTheCount();
    void signalDuringAPassStopsItAndKeepsTheRest_data();
    void signalDuringAPassStopsItAndKeepsTheRest();
    void signalDuringAnImportLeavesTheBufferAsItWas();
    void killedDuringAnImportRestoresTheBufferBeforeOrAfterIt_data();
    void killedDuringAnImportRestoresTheBufferBeforeOrAfterIt();
    void startWithoutTheDatabaseKeepsTheJournal();
    void secondWindowOnTheInstallationEnds();
    void cleanEndLeavesNothingToRestore();
    void journalDeletedWhileRunningIsWrittenAfresh();
    void damagedJournalIsKeptAsideAndWhatItHoldsRestored();
    void uploadWhileTheJournalFailsLeavesNoUploadedRowToComeBack();
    void displayGoneEndsTheRunAndKeepsTheCount_data();
    void displayGoneEndsTheRunAndKeepsTheCount();
    void closedKeepingTheCountTheNextStartRestoresIt_data();
    void closedKeepingTheCountTheNextStartRestoresIt();
    void uploadInDoubtAtTheCommitIsSettledAndToldAfterARestart_data();
    void uploadInDoubtAtTheCommitIsSettledAndToldAfterARestart();

private:
    // A station's POS prefix whose pos.ini names the database; it outlives its processes.
    QString newStation(const QString& databaseName);
    QString databaseName(bool throughServer) const
    {
        return throughServer ? m_serverDatabase : m_embedded.databasePath();
    }
    int serverPort(bool throughServer) const { return throughServer ? m_server->port() : 0; }
    struct UploadedBay
    {
        qsizetype rows = 0;
        qint64 quantity = 0;
    };
    // The Stock_take rows of each of these bays (in ascending order) and their quantity.
    QHash<QString, UploadedBay> stockTakeByBay(const QStringList& bays);
    // Every line's bay is in exactly one place.
    void verifyEachLineOnce(const CountPicture& picture, const QStringList& lines);
    // Every line's quantity is in Stock_take once: a line counted twice doubles its bay's quantity
    // there, whether or not the upload merged its rows into one.
    void verifyEachQuantityUploadedOnce(const QStringList& lines);
    // The count the flow below makes: scan, validate, correct, recheck, upload.
    static void countSixLines(CountProcess& station, const QStringList& lines);
    // The same up to the upload, which is left to the test.
    static void countSixLinesUpToTheUpload(CountProcess& station, const QStringList& lines);
    // A count left open: five lines validated, the sixth still in the buffer.
    static void countFiveLinesAndScanTheSixth(CountProcess& station, const QStringList& lines);

    PosTestInstallation m_embedded;
    PosTestInstallation m_served;
    std::optional<FirebirdTestServer> m_server;
    QString m_serverDatabase;
    MainFormFields m_observerFields;
    std::unique_ptr<TDM1> m_observer;
    std::vector<std::unique_ptr<QTemporaryDir>> m_stations;
    QTemporaryDir m_importFiles;
};

void DurabilityTest::initTestCase()
{
    m_embedded.createDatabase(validationFixtureSql);
    m_server.emplace(m_served.prefix() + "/server", serverPassword);
    m_server->start();
    m_serverDatabase = m_served.createServerDatabase(*m_server, validationFixtureSql);
    m_observer = std::make_unique<TDM1>(m_observerFields, m_observerFields);
    QVERIFY(!m_observer->connectionFailed());
}

void DurabilityTest::cleanupTestCase()
{
    m_observer.reset();
    m_server.reset();
}

QString DurabilityTest::newStation(const QString& databaseName)
{
    auto& prefix = m_stations.emplace_back(std::make_unique<QTemporaryDir>());
    PosTestInstallation::writeSettingsFileUnder(
        prefix->path(), QStringLiteral("Osterlane"),
        "[Database]\r\nDatabase_Name=" + databaseName.toUtf8() + "\r\n");
    QDir().mkpath(prefix->filePath(QStringLiteral("drive_c/Temp")));
    // The reports go to a file.
    writeFileBytes(prefix->filePath(QStringLiteral("user.reg")),
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale]\r\n"
                   "\"Printer Port\"=\"" +
                       prefix->filePath(QStringLiteral("printer.txt")).toUtf8() + "\"\r\n");
    return prefix->path();
}

QHash<QString, DurabilityTest::UploadedBay> DurabilityTest::stockTakeByBay(const QStringList& bays)
{
    QHash<QString, UploadedBay> uploaded;
    IBQuery& query = m_observer->IBQuery1;
    for (query.open(QStringLiteral("select location, count(*) as found, sum(qty) as quantity from "
                                   "stock_take where location between ? and ? group by location"),
                    {bays.first().toLongLong(), bays.last().toLongLong()});
         !query.eof(); query.next())
        uploaded[query.fieldAsString(QStringLiteral("location")).trimmed()] = {
            query.fieldAsInteger(QStringLiteral("found")),
            query.fieldAsInteger(QStringLiteral("quantity"))};
    query.close();
    return uploaded;
}

void DurabilityTest::verifyEachLineOnce(const CountPicture& picture, const QStringList& lines)
{
    const QStringList bays = baysOf(lines);
    // Every bay has five digits, or three and blanks: a row or a line that starts with one is of
    // that bay.
    QHash<QString, qsizetype> places;
    const QHash<QString, UploadedBay> uploaded = stockTakeByBay(bays);
    for (auto bay = uploaded.cbegin(); bay != uploaded.cend(); ++bay)
        places[bay.key()] = bay->rows;
    for (const QStringList* rows : {&picture.buffer, &picture.errors, &picture.ready}) {
        for (const QString& row : *rows)
            ++places[bayOf(row)];
    }
    for (const QString& bay : std::as_const(bays)) {
        QVERIFY2(places.value(bay) == 1,
                 qPrintable(QStringLiteral("bay %1 in %2 places: buffer %3, errors %4, ready %5")
                                .arg(bay)
                                .arg(places.value(bay))
                                .arg(picture.buffer.filter(bay).join(u';'),
                                     picture.errors.filter(bay).join(u';'),
                                     picture.ready.filter(bay).join(u';'))));
    }
}

void DurabilityTest::verifyEachQuantityUploadedOnce(const QStringList& lines)
{
    const QHash<QString, UploadedBay> uploaded = stockTakeByBay(baysOf(lines));
    for (const QString& line : lines) {
        // The quantity field of a scan line, after the bay and the barcode.
        const qint64 quantity = line.mid(19, 5).toLongLong();
        QVERIFY2(uploaded.value(bayOf(line)).quantity == quantity,
                 qPrintable(QStringLiteral("bay %1: %2 in Stock_take, %3 scanned")
                                .arg(bayOf(line))
                                .arg(uploaded.value(bayOf(line)).quantity)
                                .arg(quantity)));
    }
}

void DurabilityTest::countSixLines(CountProcess& station, const QStringList& lines)
{
    countSixLinesUpToTheUpload(station, lines);
    station.send(QStringLiteral("upload"));
}

void DurabilityTest::countSixLinesUpToTheUpload(CountProcess& station, const QStringList& lines)
{
    for (const QString& line : lines)
        station.send(QStringLiteral("scan ") + line);
    station.send(QStringLiteral("user Ann"));
    station.send(QStringLiteral("validate"));
    station.send(QStringLiteral("fix 1 3 00002")); // the third line's quantity
    station.send(QStringLiteral("recheck"));
}

void DurabilityTest::countFiveLinesAndScanTheSixth(CountProcess& station, const QStringList& lines)
{
    for (const QString& line : lines.first(5))
        station.send(QStringLiteral("scan ") + line);
    station.send(QStringLiteral("user Ann"));
    station.send(QStringLiteral("validate"));
    station.send(QStringLiteral("scan ") + lines.last());
}

void DurabilityTest::killedAtEveryServerRequestLosesAndDoublesNothing_data()
{
    QTest::addColumn<int>("request");

    CountProcess station(newStation(m_serverDatabase), m_server->port());
    station.send(QStringLiteral("count-requests"));
    countSixLines(station, sixLines(90000));
    const int requests = station.send(QStringLiteral("requests")).toInt();
    QVERIFY2(station.messages().isEmpty(), qPrintable(station.messages().join(u'\n')));
    QVERIFY(requests > 10);
    for (int request = 1; request <= requests; ++request)
        QTest::addRow("request %d of %d", request, requests) << request;
}

// The requests of a pass, a recheck and an upload, including its commit and its reports, one
// after another meet a process that dies as they are about to leave.
void DurabilityTest::killedAtEveryServerRequestLosesAndDoublesNothing()
{
    QFETCH(int, request);
    const QStringList lines = sixLines(90100 + 10 * request);
    const QString prefix = newStation(m_serverDatabase);
    {
        CountProcess station(prefix, m_server->port());
        station.send(QStringLiteral("kill-at-request ") + QString::number(request));
        try {
            countSixLines(station, lines);
        } catch (const std::runtime_error&) {
            // It died where it was told to.
        }
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
    }
    CountProcess again(prefix, m_server->port());
    const CountPicture restored = CountPicture::of(again.send(QStringLiteral("state")));
    QVERIFY2(messagesShown(again).contains(restoredMessage),
             qPrintable(messagesShown(again).join(u'\n')));
    QVERIFY(!restored.inDoubt);
    verifyEachLineOnce(restored, lines);

    // The count goes on to its end from there, and still nothing is doubled.
    again.send(QStringLiteral("validate"));
    again.send(QStringLiteral("upload"));
    const CountPicture finished = CountPicture::of(again.send(QStringLiteral("state")));
    verifyEachLineOnce(finished, lines);
    QVERIFY(finished.ready.isEmpty() && finished.buffer.isEmpty());
}

void DurabilityTest::killedDuringAPassLosesAndDoublesNothing_data()
{
    QTest::addColumn<bool>("throughServer");
    QTest::addColumn<int>("line");
    for (const bool server : {false, true}) {
        for (const int line : {1, 10000, 18000})
            QTest::addRow("%s, at line %d", server ? "server" : "embedded", line) << server << line;
    }
}

void DurabilityTest::killedDuringAPassLosesAndDoublesNothing()
{
    QFETCH(bool, throughServer);
    QFETCH(int, line);
    const int firstBay = throughServer ? 10000 : 30000;
    const QStringList lines = manyLines(firstBay, 20000);
    const QString prefix = newStation(databaseName(throughServer));
    {
        CountProcess station(prefix, serverPort(throughServer));
        station.send(scanManyCommand(firstBay, int(lines.size())));
        station.send(QStringLiteral("kill-during-pass ") + QString::number(line));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, station.send(QStringLiteral("validate")));
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
    }
    CountProcess again(prefix, serverPort(throughServer));
    const CountPicture restored = CountPicture::of(again.send(QStringLiteral("state")));
    QVERIFY(messagesShown(again).contains(restoredMessage));
    verifyEachLineOnce(restored, lines);
    QCOMPARE(restored.buffer.size() + restored.ready.size(), lines.size());
}

// Scanner data reaches the journal as the program reads it from the port: every line the killed
// process had shown is there after the restart, in order, and no line comes twice. Bytes still in
// the line when the process died may be lost with it (the line is hung up), so after those only
// whole sent lines follow, but for the one the kill cut.
void DurabilityTest::killedDuringSerialIntakeKeepsWhatItRead()
{
    const QString prefix = newStation(m_embedded.databasePath());
    PseudoTerminalPair scanner({.folder = prefix, .name = QStringLiteral("scanner")});
    QVERIFY(scanner.start());
    writeSerialPortRegistry(prefix, {registryValueLine(scanner.programEnd(), "COM19")});
    const QStringList sent = manyLines(60000, 3000);
    const QByteArray bytes = scanFileBytes(sent);
    bool delivered = false;
    std::unique_ptr<QThread> sender(QThread::create([&] { delivered = scanner.send(bytes); }));
    const auto bufferOf = [](CountProcess& station) {
        return CountPicture::of(station.send(QStringLiteral("state"))).buffer;
    };

    auto station = std::make_unique<CountProcess>(prefix);
    station->send(QStringLiteral("state"));
    sender->start();
    // Killed while the data still streams in.
    const QDeadlineTimer deadline(120000);
    QStringList shown;
    while ((shown = bufferOf(*station)).size() < 200)
        QVERIFY(!deadline.hasExpired());
    station->signal(SIGKILL);
    QCOMPARE(station->waitForEnd(), QProcess::CrashExit);

    station = std::make_unique<CountProcess>(prefix);
    QVERIFY(messagesShown(*station).isEmpty() ||
            messagesShown(*station) == QStringList{restoredMessage});
    QVERIFY(sender->wait(60000) && delivered);
    // A line sent after everything else marks the end of what the line still held.
    const QString last = scanLine("69999", "123456789974", "00001");
    QVERIFY(scanner.send(last.toLatin1() + "\r\n"));
    QStringList buffer;
    while ((buffer = bufferOf(*station)).isEmpty() || buffer.constLast() != last)
        QVERIFY(!deadline.hasExpired());

    QVERIFY(messagesShown(*station).contains(restoredMessage));
    QCOMPARE(buffer.first(shown.size() - 1), shown.first(shown.size() - 1));
    qsizetype next = 0;
    int torn = 0;
    for (const QString& line : buffer.first(buffer.size() - 1)) {
        const qsizetype at = sent.indexOf(line, next);
        if (at < 0)
            ++torn;
        else
            next = at + 1;
    }
    QVERIFY2(torn <= 1, qPrintable(QString::number(torn)));
    QCOMPARE(buffer.removeDuplicates(), qsizetype(0));
}

void DurabilityTest::signalEndsTheRunAndTheNextStartRestoresTheCount_data()
{
    QTest::addColumn<bool>("throughServer");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, embedded") << false << SIGTERM;
    QTest::newRow("SIGTERM, server") << true << SIGTERM;
    QTest::newRow("SIGINT, embedded") << false << SIGINT;
    QTest::newRow("SIGHUP, server") << true << SIGHUP;
}

// The signal a logout or a shutdown sends ends the run as a close would, without the question,
// and leaves the count for the next start: exit code 0, no crash, nothing lost.
void DurabilityTest::signalEndsTheRunAndTheNextStartRestoresTheCount()
{
    QFETCH(bool, throughServer);
    QFETCH(int, signalNumber);
    const QStringList lines = sixLines(throughServer ? 70000 : 70100);
    const QString prefix = newStation(databaseName(throughServer));
    QString before;
    {
        CountProcess station(prefix, serverPort(throughServer));
        countFiveLinesAndScanTheSixth(station, lines);
        before = station.send(QStringLiteral("state"));
        station.signal(signalNumber);
        QVERIFY(station.endedCleanly());
        QCOMPARE(station.messages(), QStringList());
    }
    CountProcess again(prefix, serverPort(throughServer));
    QCOMPARE(again.send(QStringLiteral("state")), before);
    QCOMPARE(messagesShown(again), QStringList{restoredMessage});
    // The engine was not shut down under the window: the restored count goes on.
    again.send(QStringLiteral("validate"));
    const CountPicture after = CountPicture::of(again.send(QStringLiteral("state")));
    QCOMPARE(after.ready.size(), 4);
    QCOMPARE(messagesShown(again), QStringList{restoredMessage});
}

void DurabilityTest::signalDuringAPassStopsItAndKeepsTheRest_data()
{
    QTest::addColumn<bool>("throughServer");
    QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

void DurabilityTest::signalDuringAPassStopsItAndKeepsTheRest()
{
    QFETCH(bool, throughServer);
    const int firstBay = throughServer ? 71000 : 81000;
    const QStringList lines = manyLines(firstBay, 15000);
    const QString prefix = newStation(databaseName(throughServer));
    {
        CountProcess station(prefix, serverPort(throughServer));
        station.send(scanManyCommand(firstBay, int(lines.size())));
        station.post(QStringLiteral("announced validate"));
        QCOMPARE(station.answer(), QStringLiteral("running"));
        station.signal(SIGTERM);
        QVERIFY(station.endedCleanly());
    }
    CountProcess again(prefix, serverPort(throughServer));
    const CountPicture restored = CountPicture::of(again.send(QStringLiteral("state")));
    QCOMPARE(messagesShown(again), QStringList{restoredMessage});
    // The pass stopped at an event point: some lines examined, the rest still in the buffer.
    QVERIFY2(!restored.buffer.isEmpty(), "the pass ran to its end before the signal was handled");
    QCOMPARE(restored.errors, QStringList());
    QCOMPARE(restored.buffer.size() + restored.ready.size(), lines.size());
    QCOMPARE(restored.buffer.first(), lines[restored.ready.size()]);
}

void DurabilityTest::signalDuringAnImportLeavesTheBufferAsItWas()
{
    const QString prefix = newStation(m_embedded.databasePath());
    // A short-layout file: location 1-3, barcode 4-15, quantity 16-20.
    QByteArray file;
    for (int line = 0; line < 300000; ++line)
        file += "101123456789974    1\r\n";
    writeFileBytes(prefix + "/scans.txt", file);
    const QString scanned = scanLine("90004", "123456789974", "00001");
    {
        CountProcess station(prefix);
        station.send(QStringLiteral("scan ") + scanned);
        station.post(QStringLiteral("announced import ") + prefix + "/scans.txt");
        QCOMPARE(station.answer(), QStringLiteral("running"));
        station.signal(SIGTERM);
        QVERIFY(station.endedCleanly());
    }
    CountProcess again(prefix);
    QCOMPARE(CountPicture::of(again.send(QStringLiteral("state"))).buffer, QStringList{scanned});
    QCOMPARE(messagesShown(again), QStringList{restoredMessage});
}

void DurabilityTest::killedDuringAnImportRestoresTheBufferBeforeOrAfterIt_data()
{
    QTest::addColumn<QString>("setUp"); // the command that fills the buffer before the import
    QTest::addColumn<QStringList>("linesBefore");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("linesAfter");
    QTest::addColumn<int>("killedAtChange"); // of the buffer by the import; 0: once it ended
    QTest::addColumn<bool>("importedAgainAndUploaded");

    // A long-layout file that replaces the buffer in several parts (ScanBuffer::replaceText),
    // after an earlier import of another file.
    const QStringList earlier = longLayoutLines(20000, 3000);
    const QString earlierFile = m_importFiles.filePath(QStringLiteral("earlier.txt"));
    writeFileBytes(earlierFile, scanFileBytes(earlier));
    const QStringList replacing = longLayoutLines(40000, 10000);
    const QString replacingFile = m_importFiles.filePath(QStringLiteral("replacing.txt"));
    writeFileBytes(replacingFile, scanFileBytes(replacing));
    const qsizetype linesPerPart =
        ScanBuffer::replacementPartLength / (replacing.first().size() + 2); // CR LF
    const int parts = int((replacing.size() + linesPerPart - 1) / linesPerPart);
    const auto longRow = [&](const QString& name, int killedAtChange) {
        QTest::newRow(qPrintable(name))
            << QStringLiteral("import ") + earlierFile << withoutStamps(earlier) << replacingFile
            << withoutStamps(replacing) << killedAtChange << false;
    };
    for (int part = 1; part < parts; ++part)
        longRow(QStringLiteral("long layout, killed at part %1 of %2").arg(part).arg(parts), part);
    longRow(QStringLiteral("long layout, killed at its last part, which removes the old text"),
            parts);
    longRow(QStringLiteral("long layout, killed once it ended"), 0);

    // A short-layout file of several blocks (ScanFileImport::defaultBlockBytes) added to scanned
    // lines; three-digit bays, as its layout has them.
    const QStringList scanned = manyLines(100, 50);
    const ShortLayoutFile adding = shortLayoutFile(400, 600);
    const QString addingFile = m_importFiles.filePath(QStringLiteral("adding.txt"));
    writeFileBytes(addingFile, adding.bytes);
    const auto shortRow = [&](const char* name, int killedAtChange, bool importedAgainAndUploaded) {
        QTest::newRow(name) << scanManyCommand(100, int(scanned.size())) << scanned << addingFile
                            << scanned + adding.converted << killedAtChange
                            << importedAgainAndUploaded;
    };
    shortRow("short layout, killed at its first block, imported again and uploaded", 1, true);
    shortRow("short layout, killed at its third block", 3, false);
    shortRow("short layout, killed once it ended", 0, false);
}

// A kill during an import restores the buffer as it was before it, and says to import the file
// again; a kill after it restores the whole import. Never part of the file, never old and new
// lines together: importing the file again counts each of its lines once.
void DurabilityTest::killedDuringAnImportRestoresTheBufferBeforeOrAfterIt()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, linesBefore);
    QFETCH(QString, file);
    QFETCH(QStringList, linesAfter);
    QFETCH(int, killedAtChange);
    QFETCH(bool, importedAgainAndUploaded);
    // Through the server: the test reads its Stock_take beside the running count.
    const QString prefix = newStation(m_serverDatabase);
    {
        CountProcess station(prefix, m_server->port());
        QCOMPARE(station.send(setUp), QStringLiteral("ok"));
        if (killedAtChange > 0) {
            station.send(QStringLiteral("kill-at-buffer-change ") +
                         QString::number(killedAtChange));
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     station.send(QStringLiteral("import ") + file));
        } else {
            QCOMPARE(station.send(QStringLiteral("import ") + file), QStringLiteral("ok"));
            station.signal(SIGKILL);
        }
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
    }
    CountProcess again(prefix, m_server->port());
    const CountPicture restored = CountPicture::of(again.send(QStringLiteral("state")));
    const bool cutOff = killedAtChange > 0;
    QCOMPARE(withoutStamps(restored.buffer), cutOff ? linesBefore : linesAfter);
    QCOMPARE(messagesShown(again), QStringList{cutOff ? cutImportMessage(file) : restoredMessage});
    if (!importedAgainAndUploaded)
        return;

    QCOMPARE(again.send(QStringLiteral("import ") + file), QStringLiteral("ok"));
    again.send(QStringLiteral("user Ann"));
    again.send(QStringLiteral("validate"));
    again.send(QStringLiteral("upload"));
    const CountPicture uploaded = CountPicture::of(again.send(QStringLiteral("state")));
    QCOMPARE(uploaded.buffer + uploaded.errors + uploaded.ready, QStringList());
    verifyEachLineOnce(uploaded, linesAfter);
    verifyEachQuantityUploadedOnce(linesAfter);
}

void DurabilityTest::startWithoutTheDatabaseKeepsTheJournal()
{
    const QString line = scanLine("90003", "123456789974", "00001");
    const QString prefix = newStation(m_embedded.databasePath());
    {
        CountProcess station(prefix);
        station.send(QStringLiteral("scan ") + line);
        station.signal(SIGKILL);
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
    }
    const QString journal = prefix + "/stocktake/count.journal";
    const QByteArray leftBehind = readFileBytes(journal);
    PosTestInstallation::writeSettingsFileUnder(
        prefix, QStringLiteral("Osterlane"),
        "[Database]\r\nDatabase_Name=" + QFile::encodeName(prefix) + "/missing.fdb\r\n");
    {
        CountProcess station(prefix);
        QVERIFY(station.endedCleanly());
        QCOMPARE(station.messages().size(), 1);
        QVERIFY2(station.messages().constFirst().startsWith("Unable to connect to database "),
                 qPrintable(station.messages().constFirst()));
    }
    QCOMPARE(readFileBytes(journal), leftBehind);
    PosTestInstallation::writeSettingsFileUnder(
        prefix, QStringLiteral("Osterlane"),
        "[Database]\r\nDatabase_Name=" + m_embedded.databasePath().toUtf8() + "\r\n");
    CountProcess again(prefix);
    QCOMPARE(CountPicture::of(again.send(QStringLiteral("state"))).buffer, QStringList{line});
    QCOMPARE(messagesShown(again), QStringList{restoredMessage});
}

void DurabilityTest::secondWindowOnTheInstallationEnds()
{
    const QString prefix = newStation(m_embedded.databasePath());
    CountProcess first(prefix);
    first.send(QStringLiteral("scan ") + scanLine("90001", "123456789974", "00001"));
    CountProcess second(prefix);
    QVERIFY(second.endedCleanly());
    QCOMPARE(second.messages(),
             QStringList{"The count of this POS installation is open in another window. Carry on "
                         "counting there; this window closes."});
    QCOMPARE(CountPicture::of(first.send(QStringLiteral("state"))).buffer.size(), 1);
}

// A count closed with nothing left (or with "Quit anyway?" answered Yes) ends its journal.
void DurabilityTest::cleanEndLeavesNothingToRestore()
{
    const QString prefix = newStation(m_embedded.databasePath());
    {
        CountProcess station(prefix);
        station.send(QStringLiteral("scan ") + scanLine("90002", "123456789974", "00001"));
        station.send(QStringLiteral("validate"));
        station.send(QStringLiteral("upload"));
        station.post(QStringLiteral("close"));
        QVERIFY(station.endedCleanly());
    }
    QVERIFY(!QFileInfo::exists(prefix + "/stocktake/count.journal"));
    CountProcess again(prefix);
    again.send(QStringLiteral("state"));
    QCOMPARE(again.messages(), QStringList());
}

// A cleanup script deletes the journal of a running count: the count writes it afresh, so that a
// kill after it loses nothing.
void DurabilityTest::journalDeletedWhileRunningIsWrittenAfresh()
{
    const QString prefix = newStation(m_embedded.databasePath());
    const QString journal = prefix + "/stocktake/count.journal";
    const QStringList lines = manyLines(95000, 3);
    {
        CountProcess station(prefix);
        station.send(QStringLiteral("scan ") + lines[0]);
        station.send(QStringLiteral("scan ") + lines[1]);
        QVERIFY(QFile::remove(journal));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(journal), 10000);
        station.send(QStringLiteral("scan ") + lines[2]);
        station.signal(SIGKILL);
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
        QCOMPARE(station.messages(), QStringList());
    }
    CountProcess again(prefix);
    QCOMPARE(CountPicture::of(again.send(QStringLiteral("state"))).buffer, lines);
    QCOMPARE(messagesShown(again), QStringList{restoredMessage});
}

// A byte flipped on disk in the middle of the journal: the next start restores what comes before
// it, keeps the file aside under a name that says what it is and tells where; the start after
// that finds a sound journal.
void DurabilityTest::damagedJournalIsKeptAsideAndWhatItHoldsRestored()
{
    const QString prefix = newStation(m_embedded.databasePath());
    const QString journal = prefix + "/stocktake/count.journal";
    const QStringList lines = manyLines(95010, 3);
    // The first line is in the checkpoint a start writes, the others in records after it.
    for (const QStringList& scanned : {lines.mid(0, 1), lines.mid(1)}) {
        CountProcess station(prefix);
        for (const QString& line : scanned)
            station.send(QStringLiteral("scan ") + line);
        station.signal(SIGKILL);
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
    }
    QByteArray damaged = readFileBytes(journal);
    const qsizetype checkpointStart = JournalRecords::header(0).size();
    const qsizetype secondRecord =
        checkpointStart + 8 + qFromLittleEndian<quint32>(damaged.constData() + checkpointStart);
    damaged[secondRecord + 10] = char(damaged[secondRecord + 10] ^ 0x20);
    writeFileBytes(journal, damaged);

    {
        CountProcess station(prefix);
        QCOMPARE(CountPicture::of(station.send(QStringLiteral("state"))).buffer, lines.mid(0, 1));
        const QStringList kept =
            QDir(prefix + "/stocktake")
                .entryList({QStringLiteral("count.journal.damaged-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^count\.journal\.damaged-\d{8}-\d{6}$)"))
                     .match(kept.constFirst())
                     .hasMatch(),
                 qPrintable(kept.constFirst()));
        const QString keptPath = prefix + "/stocktake/" + kept.constFirst();
        QCOMPARE(readFileBytes(keptPath), damaged);
        QCOMPARE(station.messages().size(), 1);
        QVERIFY2(station.messages().constFirst().startsWith(
                     restoredMessage + QStringLiteral(" Restored: 1 line in the scan buffer, 0 "
                                                      "error rows, 0 ready rows and a total of 0, "
                                                      "as last changed at ")),
                 qPrintable(station.messages().constFirst()));
        QVERIFY2(station.messages().constFirst().endsWith(
                     QStringLiteral(" The rest of the saved count could not be read. It is kept "
                                    "as \"%1\" for support.")
                         .arg(keptPath)),
                 qPrintable(station.messages().constFirst()));
        station.signal(SIGKILL);
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
    }
    CountProcess again(prefix);
    QCOMPARE(CountPicture::of(again.send(QStringLiteral("state"))).buffer, lines.mid(0, 1));
    QCOMPARE(messagesShown(again), QStringList{restoredMessage});
}

// A cleanup script puts a copy of the journal in its place and leaves a folder where the journal
// writes a checkpoint before renaming it into place: the journal fails, and the file at its path
// holds ready rows. An upload commits meanwhile and the station is killed. The next start
// restores none of those rows: it names the stale journal and leaves it alone, and tells that
// the count is not saved as it goes (the folder is still there).
void DurabilityTest::uploadWhileTheJournalFailsLeavesNoUploadedRowToComeBack()
{
    const QString notSaved = QStringLiteral("The count can no longer be saved as it goes.");
    const QString prefix = newStation(m_serverDatabase);
    const QString journal = prefix + "/stocktake/count.journal";
    const QStringList lines = manyLines(95020, 3);
    {
        CountProcess station(prefix, m_server->port());
        for (const QString& line : lines)
            station.send(QStringLiteral("scan ") + line);
        station.send(QStringLiteral("validate"));
        QVERIFY(QDir().mkdir(journal + ".new"));
        writeFileBytes(journal + ".copy", readFileBytes(journal));
        QCOMPARE(std::rename(QFile::encodeName(journal + ".copy").constData(),
                             QFile::encodeName(journal).constData()),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                station.send(QStringLiteral("state"));
                return !station.messages().filter(notSaved).isEmpty();
            }(),
            10000);
        QCOMPARE(CountPicture::of(station.send(QStringLiteral("state"))).ready.size(), 3);
        station.send(QStringLiteral("upload"));
        QCOMPARE(CountPicture::of(station.send(QStringLiteral("state"))).ready, QStringList());
        QCOMPARE(station.messages().filter(notSaved).size(), 1);
        station.signal(SIGKILL);
        QCOMPARE(station.waitForEnd(), QProcess::CrashExit);
    }
    QVERIFY(!QFileInfo::exists(journal));
    const QStringList stale =
        QDir(prefix + "/stocktake")
            .entryList({QStringLiteral("count.journal.stale-*")}, QDir::Files);
    QCOMPARE(stale.size(), 1);
    const QString stalePath = prefix + "/stocktake/" + stale.constFirst();

    CountProcess again(prefix, m_server->port());
    const CountPicture picture = CountPicture::of(again.send(QStringLiteral("state")));
    QCOMPARE(picture.ready, QStringList());
    QCOMPARE(picture.total, 0);
    verifyEachQuantityUploadedOnce(lines);
    // The failure at the start is told once the window's loop runs.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            again.send(QStringLiteral("state"));
            return again.messages().size() >= 2;
        }(),
        10000);
    QCOMPARE(again.messages().size(), 2);
    QVERIFY2(again.messages().constFirst().startsWith(
                 QStringLiteral("A saved count older than the count it belonged to was found and "
                                "was not restored: rows it holds may have been uploaded since. "
                                "The file \"%1\", last changed at ")
                     .arg(stalePath)) &&
                 again.messages().constFirst().contains(
                     QStringLiteral("holds 0 lines in the scan buffer, 0 error rows, 3 ready rows "
                                    "and a total of 3.")),
             qPrintable(again.messages().join(u'\n')));
    QVERIFY2(again.messages().constLast().startsWith(notSaved),
             qPrintable(again.messages().join(u'\n')));
    QVERIFY(QFileInfo::exists(stalePath));
}

// A logout takes the display away, alone or with SIGTERM at the same moment, while the count
// sits, during a pass, or during an upload that waits for a stopped server; repeated beside busy
// loops, since the end once hung on the order of its threads. Each time the program ends by
// itself, and the next start opens on the installation and holds the count as it was (a pass cut
// short leaves each line in one place).
void DurabilityTest::displayGoneEndsTheRunAndKeepsTheCount_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<bool>("withSignal");
    QTest::addColumn<int>("firstBay");
    int passBay = 50000;
    int sixLinesBay = 56000;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        for (const QString moment : {"at rest", "during a pass", "during an upload"}) {
            for (const bool withSignal : {false, true}) {
                int& nextBay = moment == "during a pass" ? passBay : sixLinesBay;
                const int firstBay = nextBay;
                nextBay += moment == "during a pass" ? 1000 : 10;
                QTest::addRow("%s, %s, try %d", qPrintable(moment),
                              withSignal ? "with SIGTERM" : "display alone", attempt)
                    << moment << withSignal << firstBay;
            }
        }
    }
}

void DurabilityTest::displayGoneEndsTheRunAndKeepsTheCount()
{
    QFETCH(QString, moment);
    QFETCH(bool, withSignal);
    QFETCH(int, firstBay);
    const bool pass = moment == QStringLiteral("during a pass");
    const QStringList lines = pass ? manyLines(firstBay, 1000) : sixLines(firstBay);
    // The embedded engine shuts down inside the process; only the upload needs a server to stop.
    const bool throughServer = moment == QStringLiteral("during an upload");
    const QString prefix = newStation(databaseName(throughServer));
    const BusyLoops busy(2);
    QString before;
    {
        XServer display;
        CountProcess station(prefix, serverPort(throughServer), display.display());
        if (pass)
            station.send(scanManyCommand(firstBay, int(lines.size())));
        else
            countFiveLinesAndScanTheSixth(station, lines);
        before = station.send(QStringLiteral("state"));
        if (moment != QStringLiteral("at rest")) {
            if (!pass)
                m_server->pause();
            station.post(QStringLiteral("announced ") +
                         (pass ? QStringLiteral("validate") : QStringLiteral("upload")));
            QCOMPARE(station.answer(), QStringLiteral("running"));
        }
        display.kill();
        if (withSignal)
            station.signal(SIGTERM);
        std::optional<QProcess::ExitStatus> ended;
        try {
            ended = station.waitForEnd();
        } catch (const std::runtime_error&) {
        }
        m_server->resume();
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(*ended, QProcess::NormalExit);
    }
    CountProcess again(prefix, serverPort(throughServer));
    const QString after = again.send(QStringLiteral("state"));
    if (pass)
        verifyEachLineOnce(CountPicture::of(after), lines);
    else
        QCOMPARE(after, before);
}

void DurabilityTest::closedKeepingTheCountTheNextStartRestoresIt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("journalFolderLocked");
    QTest::addColumn<int>("firstBay");
    QTest::newRow("Keep for Next Start") << "keep" << false << 57000;
    QTest::newRow("Discard") << "discard" << false << 57010;
    QTest::newRow("Discard, the journal's folder locked") << "discard" << true << 57020;
}

// The operator closes the window at the end of a shift with scans not uploaded. Kept, the count
// comes back whole at the next start, which says so; discarded, the next start is empty, unless
// the journal could not be removed: the operator hears so before the program ends, and the count
// comes back.
void DurabilityTest::closedKeepingTheCountTheNextStartRestoresIt()
{
    QFETCH(QString, answer);
    QFETCH(bool, journalFolderLocked);
    QFETCH(int, firstBay);
    const bool comesBack = answer == QStringLiteral("keep") || journalFolderLocked;
    const QString prefix = newStation(m_embedded.databasePath());
    QString before;
    {
        CountProcess station(prefix);
        countFiveLinesAndScanTheSixth(station, sixLines(firstBay));
        before = station.send(QStringLiteral("state"));
        std::unique_ptr<ImmutableFolder> locked;
        if (journalFolderLocked) {
            locked = ImmutableFolder::make(prefix + QStringLiteral("/stocktake"));
            if (!locked)
                QSKIP("The immutable attribute cannot be set here (it needs root on ext4 or the "
                      "like)");
        }
        station.post(QStringLiteral("close ") + answer);
        QVERIFY(station.endedCleanly());
        const QStringList endFailures =
            station.messages().filter(QStringLiteral("could not be removed"));
        QCOMPARE(endFailures.size(), journalFolderLocked ? 1 : 0);
        if (journalFolderLocked)
            QVERIFY2(endFailures.constFirst().startsWith(QStringLiteral(
                         "The count has ended, but its saved copy could not be removed. ")) &&
                         endFailures.constFirst().contains(QStringLiteral("delete the file")),
                     qPrintable(endFailures.constFirst()));
    }
    CountProcess again(prefix);
    const QString after = again.send(QStringLiteral("state"));
    QCOMPARE(after, comesBack
                        ? before
                        : QStringLiteral("buffer=\terrors=\tready=\ttotal=0\tuser=\tin-doubt=0"));
    QCOMPARE(messagesShown(again), comesBack ? QStringList{restoredMessage} : QStringList());
}

void DurabilityTest::uploadInDoubtAtTheCommitIsSettledAndToldAfterARestart_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("firstBay");
    QTest::newRow("killed") << int(SIGKILL) << 58000;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 58010;
}

// The server stops as the upload's commit leaves, and the station is killed or ended by a signal
// while it waits for the answer. Once the server goes on, the next start (or the first command
// after it, while the server still holds the transaction) learns whether the upload was saved and
// says so in words; a saved upload's bay reports are printed then. What the start says it restored
// is the count as it stands after that, and each line is counted once.
void DurabilityTest::uploadInDoubtAtTheCommitIsSettledAndToldAfterARestart()
{
    QFETCH(int, signalNumber);
    QFETCH(int, firstBay);
    const QStringList lines = sixLines(firstBay);
    const QString prefix = newStation(m_serverDatabase);
    CountPicture counted;
    // Also when a check below fails: the other tests need the server.
    const auto resumeServer = qScopeGuard([this] { m_server->resume(); });
    {
        CountProcess station(prefix, m_server->port());
        countSixLinesUpToTheUpload(station, lines);
        counted = CountPicture::of(station.send(QStringLiteral("state")));
        station.send(QStringLiteral("stop-server-at-commit %1").arg(m_server->processId()));
        station.post(QStringLiteral("upload"));
        QCOMPARE(station.answer(), QStringLiteral("server stopped"));
        station.signal(signalNumber);
        const QProcess::ExitStatus ended = station.waitForEnd();
        QCOMPARE(ended, signalNumber == SIGKILL ? QProcess::CrashExit : QProcess::NormalExit);
    }
    m_server->resume();
    const QString printer = prefix + QStringLiteral("/printer.txt");
    QFile::remove(printer);

    CountProcess again(prefix, m_server->port());
    CountPicture picture = CountPicture::of(again.send(QStringLiteral("state")));
    const QStringList restored = again.messages().filter(restoredMessage);
    QCOMPARE(restored.size(), 1);
    QVERIFY2(restored.first().contains(QStringLiteral(" %1 ready row").arg(picture.ready.size())),
             qPrintable(restored.first() + u'\n' + picture.ready.join(u';')));
    const QDeadlineTimer settling(60000);
    while (picture.inDoubt && !settling.hasExpired()) {
        again.send(QStringLiteral("recheck"));
        picture = CountPicture::of(again.send(QStringLiteral("state")));
    }
    QVERIFY(!picture.inDoubt);

    const QString saved =
        QStringLiteral("The last upload, which could not be confirmed, was saved.");
    const QString notSaved =
        QStringLiteral("The last upload, which could not be confirmed, was not saved.");
    const QStringList told = again.messages().filter(QStringLiteral("could not be confirmed"));
    QCOMPARE(told.size(), 1);
    qInfo("%s", qPrintable(told.first()));
    if (told.first().startsWith(saved)) {
        QVERIFY2(told.first().contains(QStringLiteral("were printed.")), qPrintable(told.first()));
        QVERIFY(readFileBytes(printer).contains("Signed : "));
        QVERIFY(picture.ready.isEmpty());
    } else {
        QVERIFY2(told.first().startsWith(notSaved), qPrintable(told.first()));
        QVERIFY(!QFileInfo::exists(printer));
        QCOMPARE(picture.ready, counted.ready);
        again.send(QStringLiteral("upload"));
        picture = CountPicture::of(again.send(QStringLiteral("state")));
    }
    verifyEachLineOnce(picture, lines);
}

QTEST_GUILESS_MAIN(DurabilityTest)
#include "test_durability.moc"
