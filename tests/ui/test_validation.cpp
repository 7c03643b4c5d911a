/*
 * Runs the main window's commands on typed scan lines and checks what they leave in the two grids,
 * the counter and the log files. A scan line is fixed width: five characters of location, fourteen
 * of barcode, five of quantity, then text the pass ignores. A pass takes lines from Memo1 and puts
 * each examined one either in SGAllGood or, with a reason, in SGErrors, while StaticText1 shows
 * the running quantity. Recheck moves rows from the error grid to the ready grid, so several tests
 * chain passes and rechecks on one window. The database is created once, but the window is rebuilt
 * around each test.
 */
#include "LocaleText.h"
#include "MainWindowFixture.h"
#include "ValidationFixture.h"

#include "scan/ResultGrids.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace ResultGrids;

namespace {

// Gives an empty array both for a file that cannot be opened and for an empty one. The callers
// compare with non-empty bytes, so a log that was never written still fails the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The Validate, Recheck Errors, Clear Errors and Clear commands on the real
// main window, against a real embedded Firebird database.
class ValidationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase(validationFixtureSql); }
    // Qt Test calls this before each test function and each data row. The settings go to disk
    // before the window is built, so that the new window starts with them.
    void init()
    {
        m_installation.writeDefaultSettings(m_settings);
        m_fixture.emplace(m_installation);
        // The installation outlives the single test, so a dump log from the previous one would
        // otherwise still be there and the pass would append to it.
        QFile::remove(m_fixture->dumpLogPath(m_installation));
    }
    // Destroys the window and drops the extra settings, so that a test which set m_settings does
    // not pass them on to the next one.
    void cleanup()
    {
        m_fixture.reset();
        m_settings.clear();
    }

    void lineEndsAsOneRow_data();
    void lineEndsAsOneRow();
    void departmentSizeModeShowsTheDescription();
    void totalRowCarriesOnAcrossPasses();
    void emptyBufferWritesTheTotalRow();
    void dumpLogHoldsTheExaminedLines();
    void lateInputStaysAndCommandsAreRefusedDuringThePass();
    void missingDumpLogFolderChangesNothing();
    void failingDumpLogKeepsUnexaminedLines();
    void recheckMovesKeepsAndReordersRows();
    void recheckFixedQuantityMovesOnTheNextRecheck();
    void recheckTakesTheSizeWithoutDefault();
    void passAfterRecheckCarriesTheCounterOn();
    void clearErrorsLogsTheGridExactly();
    void clearErrorsFailureKeepsTheGrid();
    void clearEmptiesOnlyTheReadyGrid();

private:
    TfrmMain& window() { return *m_fixture->window; }
    // Replaces the whole input buffer and calls the Validate handler directly, returning when the
    // pass is over. Tests that look at focus or at reported errors click the real button instead.
    void validate(const QStringList& lines)
    {
        window().Memo1->setPlainText(lines.join(QLatin1Char('\n')));
        window().Button4Click();
    }

    PosTestInstallation m_installation;
    QByteArray m_settings;
    // Optional so that init() can build a new window for each test and cleanup() can destroy it.
    // It is declared after m_installation and is therefore destroyed before it.
    std::optional<MainWindowFixture> m_fixture;
};

// Each row gives one input line, the grid it must end in and the start of the row expected there,
// cells joined by '|'. Error rows keep the padding of location and barcode. Their quantity is the
// converted number when a lookup rejected the line, but the raw five characters when the reason is
// the plain "Error".
void ValidationTest::lineEndsAsOneRow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("row");

    // The barcode splits into nine digits of item number, 123456789, and the size code 974, which
    // is shown as M.
    QTest::newRow("sized item passes with its converted size")
        << scanLine("101", "123456789974", "00003") << true
        << "101  |123456789|M|3|12.50|Blue Shirt";
    // Only the five characters "00012" count as quantity; the decimals, date and time after them
    // are ignored. The eight-digit barcode leads to item 100000005 and, having no size part, takes
    // 001.
    QTest::newRow("short barcode gets size 001")
        << scanLine("101", "12345678", "00012.00 14/03/2024 09:15:09") << true
        << "101  |100000005|001|12|0.12|Socks";
    // The first nine characters, 001234567, become item 1234567; characters 10 to 12 give size 001
    // and the thirteenth is not used.
    QTest::newRow("number with leading zeros")
        << scanLine("102", "0012345670010", "00001") << true << "102  |1234567|001|1|5.90|Old Item";
    QTest::newRow("negative quantity")
        << scanLine("101", "12345678", "-0004") << true << "101  |100000005|001|-4|0.12|Socks";
    QTest::newRow("unknown item") << scanLine("101", "999999999001", "00002") << false
                                  << "101  |999999999001  |2|Item Number Is Not Valid";
    QTest::newRow("size not allowed in the department")
        << scanLine("101", "123456789975", "00002") << false
        << "101  |123456789975  |2|The Size Is Not Valid For This Department";
    // The two blanks push every digit to the right: characters 1 to 9 now read as item 1234567,
    // which exists, and characters 10 to 12 read as 899. The line therefore fails on the size and
    // not on the item.
    QTest::newRow("leading blanks shift the size")
        << scanLine("101", "  123456789974", "00002") << false
        << "101  |  123456789974|2|The Size Is Not Valid For This Department";
    QTest::newRow("bay already counted") << scanLine("301", "123456789974", "00002") << false
                                         << "301  |123456789974  |2|Bay Already Scanned";
    // The check for a counted bay comes before the one for a storable location: AB is reported as
    // already scanned, while XY in the next row, not counted yet, ends as a plain Error.
    QTest::newRow("bay of letters already counted")
        << scanLine("AB", "123456789974", "00002") << false
        << "AB   |123456789974  |2|Bay Already Scanned";
    QTest::newRow("bay of letters that the upload could not store")
        << scanLine("XY", "123456789974", "00002") << false << "XY   |123456789974  |00002|Error";
    // The quantity ends in the letter O, not a zero, and the item does not exist either. The
    // quantity is the reason that must show.
    QTest::newRow("bad quantity wins over unknown item")
        << scanLine("101", "999999999001", "0001O") << false << "101  |999999999001  |0001O|Error";
    QTest::newRow("blank after the digits")
        << scanLine("101", "12345678", "0001 ") << false << "101  |12345678      |0001 |Error";
    QTest::newRow("blanks only") << QString(30, QLatin1Char(' ')) << false
                                 << "     |              |     |Error";
    // Cutting past the end of a line gives empty cells, and the location is not padded to five
    // characters.
    QTest::newRow("short line") << QStringLiteral("10") << false << "10|||Error";
    // Nine characters are still looked up as a short barcode, so the text is simply not found and
    // the quantity is converted to 1. The fourteen characters of the next row must begin with an
    // item number, fail to convert and give the plain Error.
    QTest::newRow("quotes and SQL in a barcode")
        << scanLine("101", "'or'1'='1", "00001") << false
        << "101  |'or'1'='1     |1|Item Number Is Not Valid";
    QTest::newRow("ten characters that are not an item number")
        << scanLine("101", "';drop table x", "00001") << false
        << "101  |';drop table x|00001|Error";
    QTest::newRow("control characters and non-ASCII")
        << scanLine("1\t1", "é\x01ü", "00001") << false
        << "1\t1  |é\x01ü           |1|Item Number Is Not Valid";
    QTest::newRow("very long line") << scanLine("101", "12345678", "00001") + QString(5000, 'x')
                                    << true << "101  |100000005|001|1|0.12|Socks";
}

// Validates one line in a fresh window and checks that it made a row in the expected grid and none
// in the other.
void ValidationTest::lineEndsAsOneRow()
{
    QFETCH(QString, line);
    QFETCH(bool, ready);
    QFETCH(QString, row);

    validate({line});
    const StringGrid& target = ready ? *window().SGAllGood : *window().SGErrors;
    const StringGrid& other = ready ? *window().SGErrors : *window().SGAllGood;
    // The first column is dropped, and only as many characters as the expected text has are
    // compared, so whatever follows in the row goes unchecked.
    QCOMPARE(target.rowCells(1).mid(1).join('|').left(row.size()), withSystemDecimals(row));
    // Holds for the ready grid too, although a pass writes its total row there: that row leaves
    // the location in column 1 empty and puts its text in the next one.
    QCOMPARE(other.cell(1, 1), QString());
    // The error grid keeps its heading and one blank row at the end: 2 rows without errors, 3 with
    // one.
    QCOMPARE(window().SGErrors->rowCountValue(), ready ? 2 : 3);
    QCOMPARE(window().Memo1->toPlainText(), QString());
}

void ValidationTest::departmentSizeModeShowsTheDescription()
{
    // init() has already built a window with the default settings. The order matters: cleanup()
    // clears m_settings, so the new value has to be set after it and before init() writes the
    // file.
    cleanup();
    m_settings = "Use_Dept_Size=1\r\n";
    init();
    validate({scanLine("101", "123456789974", "00003"), scanLine("101", "123456789975", "00001")});
    QCOMPARE(filledRows(*window().SGAllGood),
             withSystemDecimals({"101  |123456789|Medium|3|12.50|Blue Shirt", "|Total||3||"}));
    QCOMPARE(window().SGErrors->cell(ErrorColumn::Reason, 1),
             QStringLiteral("The Size Is Not Valid For This Department"));
}

// Rows in the ready grid are the heading, the items and one total row. The next accepted line
// takes the place of the total row, and a new total is written below it from the running counter.
void ValidationTest::totalRowCarriesOnAcrossPasses()
{
    validate({scanLine("101", "123456789974", "00003"), scanLine("102", "12345678", "00004")});
    QCOMPARE(window().SGAllGood->rowCountValue(), 4);
    QCOMPARE(filledRows(*window().SGAllGood).last(), QStringLiteral("|Total||7||"));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("7"));

    // A pass that yields only an error must neither add a second total row nor change the total of
    // 3 + 4 = 7.
    validate({scanLine("101", "999999999001", "00002")});
    QCOMPARE(window().SGAllGood->rowCountValue(), 4);
    QCOMPARE(filledRows(*window().SGAllGood).last(), QStringLiteral("|Total||7||"));

    validate({scanLine("103", "12345678", "00005")});
    QCOMPARE(filledRows(*window().SGAllGood),
             withSystemDecimals({"101  |123456789|M|3|12.50|Blue Shirt",
                                 "102  |100000005|001|4|0.12|Socks",
                                 "103  |100000005|001|5|0.12|Socks", "|Total||12||"}));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("12"));
}

// A pass without lines still does its start and end steps: it creates the dump log, writes a total
// of 0 and hides the progress bar again.
void ValidationTest::emptyBufferWritesTheTotalRow()
{
    validate({});
    QCOMPARE(window().SGAllGood->rowCountValue(), 2);
    QCOMPARE(filledRows(*window().SGAllGood), QStringList({"|Total||0||"}));
    QVERIFY(QFile::exists(m_fixture->dumpLogPath(m_installation)));
    QVERIFY(window().ProgressBar1->isHidden());
}

// The log is appended to, in Latin-1 with CRLF line ends. Examined lines go in whole, with the
// text after the quantity, and the empty line between them is left out. The ä must come out as the
// single byte E4.
void ValidationTest::dumpLogHoldsTheExaminedLines()
{
    QFile log(m_fixture->dumpLogPath(m_installation));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("earlier pass\r\n");
    log.close();
    const QString first = scanLine("101", "12345678", "00001.00 14/03/2024 09:15:09");
    const QString second = scanLine("Bäy", "x", "00001");
    validate({first, QString(), second});
    QCOMPARE(readFile(log.fileName()), QByteArray("earlier pass\r\n") + first.toLatin1() +
                                           "\r\nB\xe4y  x             00001\r\n");
}

// Checks what happens to clicks and typing while a pass runs. A zero-interval timer acts as the
// operator: it fires when the pass handles events, inside the click that started the pass.
void ValidationTest::lateInputStaysAndCommandsAreRefusedDuringThePass()
{
    // Enough lines for the pass to handle events at least once.
    QStringList lines;
    for (int line = 0; line < 3000; ++line)
        lines << scanLine("101", "12345678", "00001");
    TfrmMain& w = window();
    w.show();
    w.activateWindow();
    // Without an active window the focus check and the simulated keys would not work reliably.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Memo1->setPlainText(lines.join(u'\n'));
    QTextCursor start(w.Memo1->document());
    // Puts the cursor at the start of the text, which decides what the held Delete removes after
    // the pass.
    w.Memo1->setTextCursor(start);
    bool sawRunningPass = false;
    // At one of the pass's own event points: text that arrives while it waits for the database
    // goes in only once the command has returned.
    QTimer duringThePass;
    duringThePass.callOnTimeout(&w, [&] {
        if (!w.longCommandRunning() || w.session().afterCommand().waitingForDatabase())
            return;
        // Stopped before anything else, so that the simulated input happens only once. A QVERIFY
        // failing in this lambda leaves only the lambda, and the outer checks still run.
        duringThePass.stop();
        sawRunningPass = true;
        // Nothing is disabled, so the focus stays on the button the operator clicked.
        for (QPushButton* button :
             {w.Button4, w.Button5, w.Button6, w.Button2, w.Button1, w.Button7, w.Button8})
            QVERIFY(button->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.Button4);
        QTest::mouseClick(w.Button4, Qt::LeftButton); // a second Validate must not start
        QTest::mouseClick(w.Button2, Qt::LeftButton); // nor a Clear
        // Typed text goes to the end, like serial data; an edit elsewhere waits.
        QTest::keyClick(w.Memo1, Qt::Key_Return);
        QTest::keyClicks(w.Memo1, scanLine("104", "12345678", "00009"));
        QTest::keyClick(w.Memo1, Qt::Key_Delete);
    });
    // The timer and the signal spy must both be in place before the click, because mouseClick
    // returns only when the pass has ended.
    duringThePass.start(0);
    QSignalSpy readyRowNotices(w.SGAllGood, &QAbstractItemModel::rowsInserted);
    QTest::mouseClick(w.Button4, Qt::LeftButton);

    QVERIFY(sawRunningPass);
    // The rows reached the view in batches, not one notice per line.
    QVERIFY2(readyRowNotices.count() < 1000, qPrintable(QString::number(readyRowNotices.count())));
    // The held Delete took the first character of what the pass left.
    QCOMPARE(w.Memo1->toPlainText(), scanLine("104", "12345678", "00009").mid(1));
    // 3000 items plus the heading and the total row. The line typed for bay 104 is not among them,
    // and neither ignored click has changed the result.
    QCOMPARE(w.SGAllGood->rowCountValue(), 3000 + 2);
    QCOMPARE(w.StaticText1->text(), QStringLiteral("3000"));
}

// When the log cannot be opened, the pass stops before it touches anything: the input stays, the
// counter stays at 0 and, unlike with a failing write, not even a total row appears.
void ValidationTest::missingDumpLogFolderChangesNothing()
{
    QDir(m_installation.prefix() + "/drive_c/Temp").removeRecursively();
    const QString line = scanLine("101", "12345678", "00001");
    window().Memo1->setPlainText(line);
    QTest::mouseClick(window().Button4, Qt::LeftButton);

    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(m_fixture->messages.first().contains("ScannerDump.log"),
             qPrintable(m_fixture->messages.first()));
    QCOMPARE(window().Memo1->toPlainText(), line);
    // Seven empty cells, one for each column of the ready grid.
    QCOMPARE(window().SGAllGood->rowCells(1), QStringList(7));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("0"));
    QVERIFY(window().ProgressBar1->isHidden());
    QVERIFY(window().Button4->isEnabled());
}

void ValidationTest::failingDumpLogKeepsUnexaminedLines()
{
    // A full disk: opening works, every write fails.
    QVERIFY(QFile::link("/dev/full", m_fixture->dumpLogPath(m_installation)));
    const QStringList lines{scanLine("101", "12345678", "00001"),
                            scanLine("102", "12345678", "00002")};
    window().Memo1->setPlainText(lines.join('\n'));
    QTest::mouseClick(window().Button4, Qt::LeftButton);
    // Removes the link, not the device. It comes before the checks because a failing QCOMPARE
    // returns at once and would leave the link behind.
    QFile::remove(m_fixture->dumpLogPath(m_installation));

    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(m_fixture->messages.first().contains(systemErrorText(ENOSPC)),
             qPrintable(m_fixture->messages.first()));
    // A line must not leave the buffer before it is in the log. The very first write fails, so
    // both lines are still there and neither grid has an item, though the total row is written.
    QCOMPARE(window().Memo1->toPlainText(), lines.join('\n'));
    QCOMPARE(filledRows(*window().SGAllGood), QStringList({"|Total||0||"}));
    QCOMPARE(window().SGErrors->rowCountValue(), 2);
}

// Recheck does not ask again whether a bay was counted, so bay 301 moves. It leaves bad quantities
// and unknown items in place with new reason texts, and sends a wrong size to the end, which gives
// the order 101, 103, 102. The moved row overwrites the total row, no new total is written, and
// the counter goes from 5 to 7.
void ValidationTest::recheckMovesKeepsAndReordersRows()
{
    validate({scanLine("301", "123456789974", "00002"), // bay counted: moves on recheck
              scanLine("101", "12345678", "0001O"),     // bad quantity: stays
              scanLine("102", "123456789975", "00003"), // size still wrong: goes to the end
              scanLine("103", "999999999001", "00004"), // unknown item: stays
              scanLine("104", "12345678", "00005")});   // ready already
    QCOMPARE(window().StaticText1->text(), QStringLiteral("5"));
    window().SGErrors->setCell(ErrorColumn::Quantity, 2,
                               QStringLiteral("0001O")); // as cut, still bad

    window().Button5Click();

    QCOMPARE(filledRows(*window().SGErrors),
             QStringList({"101  |12345678      |0001O|Error. Please Fix and Resubmit",
                          "103  |999999999001  |4|ItemCode Not Found",
                          "102  |123456789975  |3|Invalid Department Size Combination", "|||"}));
    QCOMPARE(filledRows(*window().SGAllGood),
             withSystemDecimals({"104  |100000005|001|5|0.12|Socks",
                                 "301  |123456789|M|2|12.50|Blue Shirt", "|||||"}));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("7"));
    QVERIFY(window().ProgressBar1->isHidden());
}

// The first recheck only changes the reason text. After the quantities are corrected in the grid,
// the next one accepts both rows and counts 6 + 7 = 13.
void ValidationTest::recheckFixedQuantityMovesOnTheNextRecheck()
{
    validate({scanLine("101", "123456789974", "0001O"), scanLine("102", "123456789974", "0002O")});
    window().Button5Click();
    QCOMPARE(window().SGErrors->cell(ErrorColumn::Reason, 2),
             QStringLiteral("Error. Please Fix and Resubmit"));
    window().SGErrors->setCell(ErrorColumn::Quantity, 1, QStringLiteral("6"));
    window().SGErrors->setCell(ErrorColumn::Quantity, 2, QStringLiteral("7"));
    window().Button5Click();
    // Both successive rows move; the second is not skipped when it moves up.
    QCOMPARE(filledRows(*window().SGErrors), QStringList({"|||"}));
    QCOMPARE(filledRows(*window().SGAllGood),
             withSystemDecimals({"101  |123456789|M|6|12.50|Blue Shirt",
                                 "102  |123456789|M|7|12.50|Blue Shirt", "|||||"}));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("13"));
}

void ValidationTest::recheckTakesTheSizeWithoutDefault()
{
    // The pass gives a short barcode size 001; the recheck takes characters
    // 10-12 as they are, here blanks, which no department allows.
    validate({scanLine("101", "12345678", "0001O")});
    window().SGErrors->setCell(ErrorColumn::Quantity, 1, QStringLiteral("1"));
    window().Button5Click();
    QCOMPARE(filledRows(*window().SGErrors),
             QStringList({"101  |12345678      |1|Invalid Department Size Combination", "|||"}));
}

// The recheck adds to the same counter the pass uses: 4 from the pass and 2 from bay 301 make 6.
// The next pass adds 1 and writes the total row again, with 7.
void ValidationTest::passAfterRecheckCarriesTheCounterOn()
{
    validate({scanLine("101", "12345678", "00004"), scanLine("301", "123456789974", "00002")});
    window().Button5Click();
    QCOMPARE(window().StaticText1->text(), QStringLiteral("6"));
    validate({scanLine("102", "12345678", "00001")});
    QCOMPARE(filledRows(*window().SGAllGood).last(), QStringLiteral("|Total||7||"));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("7"));
}

// Each grid row, heading and blank row included, is logged as a line break, its four cells each
// ended by CRLF, and one more CRLF. A blank row is therefore six CRLFs. The log is appended to, so
// the second click adds its three blocks after the first two.
void ValidationTest::clearErrorsLogsTheGridExactly()
{
    const QString logPath = m_installation.prefix() + "/drive_c/ClearedErrors.log";
    QFile::remove(logPath);
    window().Button6Click();
    const QByteArray headingBlock = "\r\nLocation\r\nBarcode\r\nQuantity\r\nError\r\n\r\n";
    const QByteArray blankRowBlock = "\r\n\r\n\r\n\r\n\r\n\r\n";
    QCOMPARE(readFile(logPath), headingBlock + blankRowBlock);

    validate({scanLine("1é1", "999999999001", "00002")});
    window().Button6Click();
    // The literal is split after \xe9 because the digit 1 would otherwise be read as part of the
    // hex escape.
    const QByteArray errorBlock = "\r\n1\xe9"
                                  "1  \r\n999999999001  \r\n2\r\nItem Number Is Not Valid\r\n\r\n";
    QCOMPARE(readFile(logPath),
             headingBlock + blankRowBlock + headingBlock + errorBlock + blankRowBlock);
    QCOMPARE(window().SGErrors->rowCountValue(), 2);
    QCOMPARE(window().SGErrors->cell(ErrorColumn::Reason, 0), QStringLiteral("Error"));
}

// The errors may be removed from the grid only once they are in the log. With a folder in the
// place of the log file the write cannot work, so the grid keeps its heading, the error and the
// blank row.
void ValidationTest::clearErrorsFailureKeepsTheGrid()
{
    const QString logPath = m_installation.prefix() + "/drive_c/ClearedErrors.log";
    QFile::remove(logPath);
    QVERIFY(QDir().mkpath(logPath)); // a folder where the log should be
    validate({scanLine("101", "999999999001", "00002")});
    QTest::mouseClick(window().Button6, Qt::LeftButton);
    QDir(logPath).removeRecursively();

    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY(m_fixture->messages.first().contains("ClearedErrors.log"));
    QCOMPARE(window().SGErrors->rowCountValue(), 3);
}

// Clear resets the ready grid to its heading and one blank row and the counter to 0. The errors
// and the text not yet validated must survive it.
void ValidationTest::clearEmptiesOnlyTheReadyGrid()
{
    validate({scanLine("101", "12345678", "00004"), scanLine("102", "999999999001", "00001")});
    window().Memo1->setPlainText(QStringLiteral("typed"));
    QTest::mouseClick(window().Button2, Qt::LeftButton);
    QCOMPARE(window().SGAllGood->rowCountValue(), 2);
    QCOMPARE(window().SGAllGood->cell(ReadyColumn::ItemCode, 0), QStringLiteral("ItemCode"));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("0"));
    QCOMPARE(window().SGErrors->rowCountValue(), 3);
    QCOMPARE(window().Memo1->toPlainText(), QStringLiteral("typed"));
}

// Starts a full QApplication, which the widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(ValidationTest)
#include "test_validation.moc"
