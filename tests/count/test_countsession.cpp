/*
 * Drives the count session's import, validate, recheck and upload commands without a window, and
 * compares the buffer, the two grids, the printer file, the support log and the Stock_take rows
 * with what the commands should leave. Session, data module and settings are made afresh for each
 * test, while the database is made once and keeps what earlier tests committed. Scan text goes
 * into a shared buffer, validating moves it into the ready and error grids, and an upload merges
 * the ready rows into Stock_take. Callbacks between lines or blocks let a test change the buffer
 * or disturb a command midway.
 */
#include "CommitRefusal.h"
#include "ImportedText.h"
#include "LocaleText.h"
#include "PosTestInstallation.h"
#include "ProcessCommandLineFile.h"
#include "SupportLogEvents.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "count/CountSession.h"
#include "data/DataModule.h"
#include "platform/Errors.h"
#include "platform/SupportLog.h"
#include "scan/ResultGrids.h"
#include "scan/ScanBuffer.h"
#include "scan/ScanExaminer.h"

#include <QDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <cerrno>
#include <memory>
#include <optional>

using namespace ResultGrids;

// A whole count without any window: the commands of the count session on a real embedded
// Firebird database, as the validation benchmark drives them.
class CountSessionTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole class. The extra SQL makes the database refuse the commit of an
    // upload that holds bay 777, which gives tests a failure after every row has been staged and
    // merged.
    void initTestCase()
    {
        m_installation.createDatabase(validationFixtureSql + commitRefusedForBay777Sql);
    }
    // Runs before each test and each data row. The order matters: the data module takes the
    // session's currentItem, so the session is built first and is given the module afterwards.
    void init()
    {
        m_installation.writeDefaultSettings();
        QDir().mkpath(m_installation.prefix() + "/drive_c/Temp");
        // Assigned in place rather than replaced, because the session and the data module are both
        // built on this same object.
        m_settings = PosSettingsFields{};
        m_count = std::make_unique<CountSession>(m_settings, m_buffer);
        m_dm = std::make_unique<TDM1>(m_settings, m_count->currentItem);
        // A failed connection is reported by this flag, so without the check a test would go on
        // and fail later for a less obvious reason.
        QVERIFY(!m_dm->connectionFailed());
        m_count->setDataModule(m_dm.get());
        m_count->SetupGrids();
        // Set after the session was built: an upload takes the printer from m_settings when it
        // prints, so tests may still change it.
        m_settings.Printer_COM = m_installation.prefix() + "/printer.txt";
    }
    void cleanup()
    {
        // The session was given a plain pointer to the data module, so it goes first. The buffer
        // outlives both and has to be emptied by hand.
        m_count.reset();
        m_dm.reset();
        m_buffer.clear();
    }

    // Qt Test runs these slots in the order declared, against one database. A bay that one test
    // uploads stays counted for the next, so a new test that uploads needs bay numbers of its own;
    // 777 can be reused because its commit is refused.
    void countFromScanTextToUpload();
    void uploadTellsTheSupportLogWhatItDid_data();
    void uploadTellsTheSupportLogWhatItDid();
    void importGoesThroughTheSink_data();
    void importGoesThroughTheSink();
    void readFailurePartWayLeavesTheBuffer_data();
    void readFailurePartWayLeavesTheBuffer();
    void importStoppedOrJoinedMidway_data();
    void importStoppedOrJoinedMidway();
    void commandsThatNeedTheDatabaseSayWhenThereIsNone();
    void passGivesTheRowsOfChecksMadeLineByLine();
    void lineChangedAfterItsItemWasLookedUpIsExaminedAsItReads();
    void bayUploadedElsewhereSinceThePassGoesBackToTheErrorGrid();
    void everySpellingOfACountedBayIsThatBay();

private:
    // Another station's upload of a row for this bay.
    void uploadElsewhere(const QString& bay)
    {
        // A second data module with its own settings, item and transaction commits independently
        // of the session under test, which learns of the row only by asking the database.
        PosSettingsFields settings;
        CurrentItem item;
        TDM1 otherStation(settings, item);
        otherStation.UploadTransaction.startTransaction();
        // The bay is bound as text and stored in the spelling given, so "014" stays "014". An
        // upload by the session would convert it to a number and store 14.
        otherStation.IBSQL1.execute(QStringLiteral("insert into stock_take (Location, "
                                                   "Item_Number, Sise, Qty, Department) values "
                                                   "(?, 100000005, '001', 1, 1000)"),
                                    {bay});
        otherStation.UploadTransaction.commit();
    }
    QStringList stockTakeRows(const QString& bay)
    {
        // Gives "item|quantity" for each row, sorted so that comparisons don't depend on storage
        // order. The location must match exactly as spelled: asking for "14" does not find a row
        // stored as "014".
        QStringList rows;
        IBQuery& query = m_dm->IBQuery1;
        for (query.open(QStringLiteral("select item_number, qty from stock_take where location = "
                                       "? order by item_number, qty"),
                        {bay});
             !query.eof(); query.next())
            rows << query.fieldAsString(QStringLiteral("item_number")) + '|' +
                        query.fieldAsString(QStringLiteral("qty"));
        query.close();
        return rows;
    }

    PosTestInstallation m_installation;
    PosSettingsFields m_settings;
    QTextDocument m_buffer;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<CountSession> m_count;
};

void CountSessionTest::countFromScanTextToUpload()
{
    CountSession& count = *m_count;
    // Two good lines and one whose quantity, 0002x, is no number, so that one pass fills both
    // grids.
    count.buffer().setPlainText(scanLine("111", "123456789974", "00003") + '\n' +
                                scanLine("111", "123456789974", "0002x") + '\n' +
                                scanLine("112", "12345678", "00004"));
    QVERIFY(count.holdsUnsavedScans());
    QList<std::pair<int, int>> hooks;
    count.validate([&](int line, int lines) {
        hooks.append({line, lines});
        if (line == 1) // text that arrives during the pass stays for the next one
            ScanBuffer::appendText(count.buffer(), QStringLiteral("\nlate"));
    });

    QCOMPARE(hooks, (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    // The break added before "late" goes with the examined lines, so the buffer starts cleanly
    // with the new text.
    QCOMPARE(count.buffer().toPlainText(), QStringLiteral("late"));
    // Ready rows show the item found for the scanned code (12345678 gives item 100000005), while
    // error rows keep the code as scanned. The total of 7 is 3 + 4, without the refused line.
    QCOMPARE(filledRows(count.ready()),
             withSystemDecimals({"111  |123456789|M|3|12.50|Blue Shirt",
                                 "112  |100000005|001|4|0.12|Socks", "|Total||7||"}));
    QCOMPARE(filledRows(count.errors()), QStringList({"111  |123456789974  |0002x|Error", "|||"}));
    QCOMPARE(count.total(), 7);

    // Corrects the quantity in the grid as an operator would. The recheck then moves this one row
    // to the ready grid, and the total becomes 7 + 2 = 9.
    count.errors().setCell(ErrorColumn::Quantity, 1, QStringLiteral("2"));
    int moved = 0;
    count.recheck([&] { ++moved; });
    QCOMPARE(moved, 1);
    QCOMPARE(count.total(), 9);

    count.setScannerUser(QStringLiteral("Dee"));
    // No message means that both the upload and its reports succeeded. The session then clears its
    // total, scanner user and ready grid for the next count.
    QCOMPARE(count.upload(), std::nullopt);
    QCOMPARE(count.total(), 0);
    QCOMPARE(count.scannerUser(), QString());
    QCOMPARE(filledRows(count.ready()), QStringList({"|||||"}));
    // The name is already gone from the session here, so finding it in the printer file shows that
    // the reports were printed before it was cleared.
    QVERIFY(readFileBytes(m_settings.Printer_COM).contains("Scanned by :Dee\r\n"));
    // The sum is 9 however the rows were merged: the quantities 3 and 2 of the same item and size
    // in bay 111 become one row of 5, and bay 112 adds 4.
    m_dm->IBQuery1.open(QStringLiteral("select sum(qty) as qty from stock_take where location in "
                                       "('111', '112')"));
    QCOMPARE(m_dm->IBQuery1.fieldAsInteger(QStringLiteral("qty")), qint64(9));
}

void CountSessionTest::uploadTellsTheSupportLogWhatItDid_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("printerSet");
    // A failed upload's line ends with the failure it raised.
    QTest::addColumn<QString>("event");

    // The two lines of item 123456789974 in bay 151 merge into one row of 3 + 4 = 7, which is why
    // four staged rows give three merged ones.
    QTest::newRow("two bays, one item twice: four rows staged, three merged, two reports")
        << QStringList{scanLine("151", "123456789974", "00003"),
                       scanLine("151", "123456789974", "00004"),
                       scanLine("151", "12345678", "00001"), scanLine("152", "12345678", "00002")}
        << true
        << "Upload saved: 4 rows staged, 3 rows merged into Stock_take, 2 bays, 2 reports printed";
    // Printing comes after the commit, so its failure leaves the rows saved. It is told on the
    // same log line as the upload's counts and is not raised as an exception.
    QTest::newRow("no printer: the rows are saved, no report comes out")
        << QStringList{scanLine("153", "12345678", "00001"), scanLine("154", "12345678", "00002")}
        << false
        << "Upload saved: 2 rows staged, 2 rows merged into Stock_take, 2 bays, 0 reports "
           "printed; printing failed: No printer device is set: the POS setting \"Printer "
           "Port\" is empty";
    // Bay 155 is acceptable by itself, but it shares the transaction with bay 777 and is lost with
    // it. The text here is only the start of the line; the test adds the message of the exception
    // it catches.
    QTest::newRow("commit refused: nothing saved, no rows claimed")
        << QStringList{scanLine("777", "12345678", "00001"), scanLine("155", "12345678", "00002")}
        << true << "Upload saved nothing: ";
}

// One line per upload, whichever way it ends.
void CountSessionTest::uploadTellsTheSupportLogWhatItDid()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, printerSet);
    QFETCH(QString, event);

    // Takes effect although the session already exists, since it reads the printer from this
    // settings object.
    if (!printerSet)
        m_settings.Printer_COM.clear();
    m_count->buffer().setPlainText(lines.join(u'\n'));
    m_count->validate();
    // An empty first error row means that every line reached the ready grid. Otherwise the
    // expected row counts could not come out.
    QCOMPARE(m_count->errors().cell(ErrorColumn::Location, 1), QString());
    const QString logPath = m_installation.prefix() + QStringLiteral("/support.log");
    // The data rows share one installation folder, so a log left by the previous row would add its
    // line to this one's.
    QFile::remove(logPath);
    {
        // The log is not handed to the session: while it exists, the upload's event reaches it.
        // The block ends its life before the file is read.
        SupportLog log(logPath);
        try {
            m_count->upload();
        } catch (const StockTakeError& failure) {
            // The log keeps each event on one line.
            event += QString(failure.message()).replace(u'\n', QStringLiteral(" / "));
        }
    }

    // Comparing the whole filtered list, not just looking for the event, also fails when an upload
    // logs a second line.
    QCOMPARE(supportLogEvents(logPath).filter(QStringLiteral("Upload")), QStringList{event});
}

// The columns give the buffer and file before the import, the answer to the replace question, then
// the expected buffer, failure text and number of times the question is asked.
void CountSessionTest::importGoesThroughTheSink_data()
{
    QTest::addColumn<QString>("bufferBefore");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("replaceAllowed");
    QTest::addColumn<QString>("bufferAfter");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("questions");

    const QString before = QStringLiteral("scanned, unfinished");
    // A first line of 46 characters marks the file as long layout, whatever it contains. The lines
    // are then taken as they stand, even the short "second".
    const QByteArray longLayout = QByteArray(46, 'L') + "\r\nsecond";
    // The short line splits into bay 101, item 123456789012 and quantity "    2", and is rewritten
    // in the buffer's own layout with the quantity as 00002.00. Adding loses nothing, so no
    // question is asked, and a break is put after the unfinished line first.
    QTest::newRow("short layout adds after an unfinished line, unasked")
        << before << QByteArray("101123456789012    2\r\n") << false
        << before + "\n101  123456789012  00002.00 \n"
        << QString() << 0;
    QTest::newRow("long layout replaces the buffer once allowed")
        << before << longLayout << true << QString(46, u'L') + "\nsecond\n"
        << QString() << 1;
    QTest::newRow("long layout refused leaves the buffer")
        << before << longLayout << false << before << QString() << 1;
    // The answer would be no, yet the file goes in: with nothing in the buffer to lose, the
    // question is not asked.
    QTest::newRow("long layout replaces an empty buffer unasked")
        << QString() << longLayout << false << QString(46, u'L') + "\nsecond\n"
        << QString() << 0;
    // A line that cannot be converted ends the import but keeps the lines before it, unlike a
    // failed read, which takes them all back.
    QTest::newRow("a failing line keeps the lines before it")
        << before << QByteArray("101123456789012    2\r\n101123456789012   x2\r\n") << false
        << before + "\n101  123456789012  00002.00 \n"
        << "'x2' is not a valid integer value" << 0;
}

void CountSessionTest::importGoesThroughTheSink()
{
    QFETCH(QString, bufferBefore);
    QFETCH(QByteArray, file);
    QFETCH(bool, replaceAllowed);
    QFETCH(QString, bufferAfter);
    QFETCH(QString, failure);
    QFETCH(int, questions);

    const QString path = m_installation.prefix() + "/scan.txt";
    writeFileBytes(path, file);
    m_count->buffer().setPlainText(bufferBefore);
    int asked = 0;
    int blocks = 0;
    // The sink asks this before it replaces text in the buffer; counting the calls shows when the
    // question is put as well as what the answer does.
    const ScanImportSink sink = m_count->bufferSink([&] {
        ++asked;
        return replaceAllowed;
    });
    // A bad line comes back as a returned message, not an exception. Without one, the empty
    // default text matches the empty expected failure.
    QCOMPARE(m_count->importFile(path, sink, [&] { ++blocks; }).value_or(QString()).text, failure);
    // A refused file is read no further than its first line.
    QCOMPARE(blocks > 0, bufferAfter != bufferBefore);
    QCOMPARE(asked, questions);
    // Lines converted from the short layout carry the time of import, which differs on every run
    // and has to be removed before comparing.
    QCOMPARE(withoutImportStamps(m_count->buffer().toPlainText()), bufferAfter);
}

void CountSessionTest::readFailurePartWayLeavesTheBuffer_data()
{
    // The two layouts reach the buffer differently: short lines are added block by block, while a
    // long file replaces the text only after it has been read whole. Only the first therefore has
    // something to undo.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("linesInBufferWhenReadsFail");
    QTest::newRow("short layout takes its lines back")
        << QByteArray("101123456789012    2\r\n") << true;
    QTest::newRow("long layout never touched the buffer")
        << QByteArray("101  123456789012  00002.00 07/03/2024 09:05:02\r\n") << false;
}

// The file fails to read after its first block, as a failing disk would; what the import put
// into the buffer before then goes again, the break added after the unfinished line included.
void CountSessionTest::readFailurePartWayLeavesTheBuffer()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, linesInBufferWhenReadsFail);
    // Several blocks more than the file reads ahead.
    ProcessCommandLineFile file(line.repeated(64 * 1024 / line.size()));
    // The file has to be readable at the start, or the import would fail before its first block
    // and the undo would go untested.
    QVERIFY(file.holdsText());
    const QString before = QStringLiteral("scanned\nunfinished");
    m_count->buffer().setPlainText(before);

    std::optional<QString> bufferWhenReadsFail;
    // Runs after each block but acts once. It copies the buffer before it breaks the file, so the
    // copy shows what the first block had put in.
    const auto failReadsAfterTheFirstBlock = [&] {
        if (bufferWhenReadsFail)
            return;
        bufferWhenReadsFail = m_count->buffer().toPlainText();
        file.failReads();
    };
    try {
        // The question is answered yes, so that the long layout gets as far as the failing read
        // and is not stopped by a refusal.
        m_count->importFile(file.path(), m_count->bufferSink([] { return true; }),
                            failReadsAfterTheFirstBlock);
        QFAIL("the import read the whole file");
    } catch (const FileError& failure) {
        // A failed read is raised as a FileError with the system's own text for the error, here
        // ESRCH.
        QCOMPARE(
            failure.message(),
            QStringLiteral("Cannot open file \"%1\". %2").arg(file.path(), systemErrorText(ESRCH)));
    }
    // The buffer starts with the old text plus a break only if the import has already added to it,
    // since the old text ends without one.
    QCOMPARE(bufferWhenReadsFail.value_or(before).startsWith(before + '\n'),
             linesInBufferWhenReadsFail);
    QCOMPARE(m_count->buffer().toPlainText(), before);
}

void CountSessionTest::importStoppedOrJoinedMidway_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("stopped");
    const QByteArray shortLine("101123456789012    2\r\n");
    const QByteArray longLine("101  123456789012  00002.00 07/03/2024 09:05:02\r\n");
    QTest::newRow("short layout, scanner text after its first block") << shortLine << false;
    QTest::newRow("long layout, scanner text while it is read") << longLine << false;
    QTest::newRow("short layout, the session ends after its first block") << shortLine << true;
    QTest::newRow("long layout, the session ends while it is read") << longLine << true;
}

// Text that arrives during an import (scanner data, typed keys) waits for its end and follows its
// lines, whether it ends or is stopped, less what was taken back meanwhile; a session that ends
// stops the import between two blocks with nothing of the file left in the buffer.
void CountSessionTest::importStoppedOrJoinedMidway()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, stopped);
    // About four blocks of text, so that more is still to be read when the callback first runs. A
    // file of a single block could not be stopped or joined midway.
    const int lines = 4 * int(ScanFileImport::defaultBlockBytes / line.size());
    const QString path = m_installation.prefix() + "/scan.txt";
    writeFileBytes(path, line.repeated(lines));
    const QString before = QStringLiteral("101  scanned\n");
    m_count->buffer().setPlainText(before);
    const QString received = QStringLiteral("201  received during the import\n");

    int blocks = 0;
    const auto duringTheImport = [&] {
        // Later blocks do nothing; otherwise the scanner text would be added once per block.
        if (++blocks != 1)
            return;
        m_count->addAtEnd(received);
        // Scanner text cut short comes out of the held text again.
        m_count->addAtEnd(QStringLiteral("202  cut sh"));
        // The cut text is still held back and not yet in the buffer, so the removal has to search
        // the held text too.
        QVERIFY(m_count->removeFromEnd(QStringLiteral("202  cut sh")));
        if (stopped)
            m_count->stopCommand();
    };
    const ScanImportSink sink = m_count->bufferSink([] { return true; });
    if (stopped) {
        // Stopping surfaces as a FileError from the import. The scanned line survives in the long
        // layout as well, because the replacement had not happened yet.
        QVERIFY_THROWS_EXCEPTION(FileError, m_count->importFile(path, sink, duringTheImport));
        QCOMPARE(m_count->buffer().toPlainText(), before + received);
        return;
    }
    QCOMPARE(m_count->importFile(path, sink, duringTheImport).value_or(QString()).text, QString());
    QStringList buffer = m_count->buffer().toPlainText().split(u'\n');
    // The text ends with a break, so splitting leaves an empty last piece. The line before it has
    // to be the received text, without its own break.
    QCOMPARE(buffer.takeLast(), QString());
    QCOMPARE(buffer.takeLast(), received.chopped(1));
    // A long-layout file replaces the scanned line; a short-layout one follows it.
    QCOMPARE(buffer.size(), line.size() > 45 ? lines : lines + 1);
    // Guards against the held text being put in twice, once during the import and again at its
    // end.
    QCOMPARE(m_count->buffer().toPlainText().count(QStringLiteral("201  received")), 1);
}

void CountSessionTest::commandsThatNeedTheDatabaseSayWhenThereIsNone()
{
    // Stands for a program that runs without a connection. Each command has to refuse before it
    // does anything else.
    m_count->setDataModule(nullptr);
    m_count->buffer().setPlainText(scanLine("111", "12345678", "00001"));
    for (const auto& command : {std::function<void()>([&] { m_count->validate(); }),
                                std::function<void()>([&] { m_count->recheck(); }),
                                std::function<void()>([&] { m_count->upload(); })}) {
        try {
            command();
            QFAIL("expected a StockTakeError");
        } catch (const StockTakeError& error) {
            QCOMPARE(error.message(), QStringLiteral("Not connected to the database"));
        }
    }
    // Validating takes lines out of the buffer, so the unchanged text shows that the refusal came
    // before any scan was lost.
    QCOMPARE(m_count->buffer().toPlainText(), scanLine("111", "12345678", "00001"));
}

// The pass looks items up ahead in batches and reads the counted bays once; the rows must be
// those of the checks asked line by line, each with nothing remembered.
void CountSessionTest::passGivesTheRowsOfChecksMadeLineByLine()
{
    // Bays that differ only in case or blanks, or are not numbers, are mixed with good, unknown
    // and malformed codes, so that remembered answers are tried with awkward keys.
    const QStringList bays{"301", "302", "AB", "ab", "303  ", " 301"};
    const QStringList codes{
        "123456789974", "123456789001", "123456789982", "12345678",      "9300000000017", "7",
        "2000",         "NOSUCH",       "ABC4567890",   "0012345670001", "999999999974"};
    const QStringList quantities{"00001", "0002x", "-0003", "00004"};
    QStringList lines;
    for (int index = 0; index < 700; ++index)
        lines << scanLine(bays[index % bays.size()], codes[(index / 2) % codes.size()],
                          quantities[(index / 3) % quantities.size()]);

    CountSession& count = *m_count;
    count.buffer().setPlainText(lines.join(u'\n'));
    count.validate();

    StringGrid errors(ErrorColumn::Count, 2);
    StringGrid ready(ReadyColumn::Count, 2);
    SetupGrids(errors, ready);
    // Shares the module, settings and current item with the session but writes to grids of its
    // own, which serve as the reference result.
    ScanExaminer examiner(*m_dm, m_settings, count.currentItem, errors, ready);
    qint32 total = 0;
    for (const QString& line : std::as_const(lines)) {
        // Drops the remembered items and counted bays before each line, so that every check asks
        // the database anew.
        m_dm->forgetCheckAnswers();
        total = addQuantity(total, examiner.examineLine(line));
    }
    // The session's pass writes a Total row at its end. The line-by-line run needs one too, or the
    // grids would differ in that row alone.
    writeTotalRow(ready, total);
    QCOMPARE(filledRows(count.ready()), filledRows(ready));
    QCOMPARE(filledRows(count.errors()), filledRows(errors));
    QCOMPARE(count.total(), total);
}

void CountSessionTest::lineChangedAfterItsItemWasLookedUpIsExaminedAsItReads()
{
    CountSession& count = *m_count;
    count.buffer().setPlainText(scanLine("121", "12345678", "00001") + '\n' +
                                scanLine("121", "12345678", "00002"));
    count.validate([&](int line, int) {
        if (line != 1)
            return;
        QTextCursor secondLine(count.buffer().findBlockByNumber(1));
        // For any block but the first, this selection includes the break before the line. The
        // replacement therefore begins with a break, without which the two lines would run
        // together.
        secondLine.select(QTextCursor::BlockUnderCursor);
        secondLine.insertText('\n' + scanLine("121", "123456789974", "00002"));
    });
    // The second row has the new text's item, not the one looked up earlier, and the total is 1 +
    // 2 = 3.
    QCOMPARE(filledRows(count.ready()),
             withSystemDecimals({"121  |100000005|001|1|0.12|Socks",
                                 "121  |123456789|M|2|12.50|Blue Shirt", "|Total||3||"}));
}

void CountSessionTest::bayUploadedElsewhereSinceThePassGoesBackToTheErrorGrid()
{
    CountSession& count = *m_count;
    // Bay 310 has two rows that are not next to each other, so taking them back also tests
    // removing separate rows from the ready grid.
    count.buffer().setPlainText(scanLine("310", "123456789974", "00003") + '\n' +
                                scanLine("311", "12345678", "00004") + '\n' +
                                scanLine("310", "123456789001", "00002") + '\n' +
                                scanLine("777", "12345678", "00001"));
    count.validate();
    QCOMPARE(count.total(), 10);
    uploadElsewhere(QStringLiteral("310"));

    // Bay 777 makes the commit fail, so the grids show what the upload did before it.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, count.upload());
    // The rows return with the code as scanned, not the item number, and with the quantity as the
    // ready grid held it: 3, not 00003.
    const QStringList takenBack{"310  |123456789974  |3|Bay Already Scanned",
                                "310  |123456789001  |2|Bay Already Scanned", "|||"};
    QCOMPARE(filledRows(count.errors()), takenBack);
    // The rollback does not bring the rows of bay 310 back here. The total falls from 10 to 4 + 1
    // = 5.
    QCOMPARE(filledRows(count.ready()),
             withSystemDecimals({"311  |100000005|001|4|0.12|Socks",
                                 "777  |100000005|001|1|0.12|Socks", "|Total||5||"}));
    QCOMPARE(count.total(), 5);
    // The one row is the other station's; nothing of the refused upload remains.
    QCOMPARE(stockTakeRows(QStringLiteral("310")), QStringList{"100000005|1"});

    // Removes the row of bay 777, which would make the commit fail again, and rewrites the Total
    // row to the 4 that is left.
    DeleteGridRows(count.ready(), 2, 1);
    writeTotalRow(count.ready(), 4);
    QCOMPARE(count.upload(), std::nullopt);
    QCOMPARE(stockTakeRows(QStringLiteral("311")), QStringList{"100000005|4"});
    QCOMPARE(stockTakeRows(QStringLiteral("310")), QStringList{"100000005|1"});
    QCOMPARE(filledRows(count.errors()), takenBack);

    // A recheck of those rows adds them to the counted bay on purpose.
    count.recheck();
    QCOMPARE(filledRows(count.errors()), QStringList{"|||"});
    QCOMPARE(count.upload(), std::nullopt);
    // Both rechecked rows have item 123456789 and so the same department. They stay two rows of 2
    // and 3, not one of 5, because the merge also groups by size.
    QCOMPARE(stockTakeRows(QStringLiteral("310")),
             (QStringList{"100000005|1", "123456789|2", "123456789|3"}));
}

// The upload stores bays as numbers: "00012", "012", " 12" and "+12" are bay 12 wherever it was
// counted, in the pass and in the upload's own question.
void CountSessionTest::everySpellingOfACountedBayIsThatBay()
{
    // Bay 14 is stored with a leading zero on purpose: the comparison has to normalise the stored
    // spelling as well as the scanned one.
    uploadElsewhere(QStringLiteral("12"));
    uploadElsewhere(QStringLiteral("014"));
    CountSession& count = *m_count;
    QStringList lines;
    // Four spellings of bay 12 and three of bay 14 should all be refused. Bay 16, and 015 added
    // below, are not counted yet and should pass.
    for (const char* bay : {"00012", "012", " 12", "+12", "14", "00014", " 014", "16"})
        lines << scanLine(QString::fromLatin1(bay), "12345678", "00001");
    lines << scanLine("015", "12345678", "00002");
    count.buffer().setPlainText(lines.join(u'\n'));
    count.validate();
    QCOMPARE(filledRows(count.ready()),
             withSystemDecimals({"16   |100000005|001|1|0.12|Socks",
                                 "015  |100000005|001|2|0.12|Socks", "|Total||3||"}));
    // Nine rows are the heading, the seven refused lines and the blank last row.
    QCOMPARE(count.errors().rowCountValue(), 9);
    for (int row = 1; row <= 7; ++row)
        QCOMPARE(count.errors().cell(ErrorColumn::Reason, row), bayAlreadyScanned);

    // Bay 15 is uploaded elsewhere as "15" between the pass and the upload.
    uploadElsewhere(QStringLiteral("15"));
    // Returns no message although the row of bay 015 was taken back: the upload still succeeds
    // with bay 16.
    QCOMPARE(count.upload(), std::nullopt);
    // Index 7 is the eighth filled row, after the seven that the pass refused.
    QCOMPARE(filledRows(count.errors()).at(7), QStringLiteral("015  |12345678      |2|Bay "
                                                              "Already Scanned"));
    QCOMPARE(stockTakeRows(QStringLiteral("12")), QStringList{"100000005|1"});
    QCOMPARE(stockTakeRows(QStringLiteral("014")), QStringList{"100000005|1"});
    // Had any line of bay 14 slipped through, the upload would have stored it as the number 14,
    // and it would show up here and not under "014".
    QCOMPARE(stockTakeRows(QStringLiteral("14")), QStringList());
    QCOMPARE(stockTakeRows(QStringLiteral("15")), QStringList{"100000005|1"});
    QCOMPARE(stockTakeRows(QStringLiteral("16")), QStringList{"100000005|1"});
}

// The buffer is a QTextDocument from Qt's GUI module, so the test needs a GUI application object
// and not the plain one of QTEST_GUILESS_MAIN.
QTEST_MAIN(CountSessionTest)
#include "test_countsession.moc"
