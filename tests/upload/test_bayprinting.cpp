/*
 * Puts stock rows into the database by uploading them or adding them directly, prints bay reports
 * and compares what reaches the printer path with the expected text. There are two ways to a
 * report: an upload collects its locations in a list and prints one report for each, while Print
 * Bay prints a single bay by number from rows already stored. A plain file as printer keeps just
 * the last report, so the tests that need several in a row read them from a pseudo-terminal. The
 * database files are created once; the data module is started and stopped around each test.
 */
#include "LocaleText.h"
#include "PseudoTerminalPair.h"
#include "SupportLogEvents.h"
#include "UploadFixture.h"

#include "platform/Errors.h"
#include "platform/SupportLog.h"
#include "upload/StockTakeUpload.h"

#include <QFileInfo>
#include <QTest>

namespace {

const QString rule = QStringLiteral("---------------------------------------");
const QString signature = QStringLiteral("Signed : _______________________________");

// Bay 12 as counted: one item in two passes (3 + 4), a quantity past five digits at 5.90, a
// price past eight characters, and an item the item table lacks.
const ReadyRows bayTwelve{
    readyRow("12", "123456789", "M", "3"),      readyRow("12", "100000002", "XXL", "2"),
    readyRow("12", "100000003", "S", "123456"), readyRow("12", "100000004", "L", "1"),
    readyRow("12", "999999999", "M", "5"),      readyRow("12", "123456789", "M", "4"),
};

// The totals report an upload prints for one bay. The total is passed as it appears on paper,
// padded or cut to five characters, so the callers spell out the blanks.
QStringList uploadTotalsLines(const QString& location, const QString& total, const QString& time)
{
    return {"",
            "",
            "",
            "",
            "Location      :" + location,
            "Location Total:" + total,
            "Date          :16/12/2026 " + time,
            "Scanned by    :Ann O'Neil",
            "",
            rule,
            "",
            "",
            signature,
            "",
            ""};
}

// Picks the values behind a label, in printed order, from a whole stream of reports. Trimming
// removes padding and any carriage return left by the split. The label must start the line and
// include its own blanks and colon, which keeps "Location   :" apart from "Location Total :".
QStringList locationsPrinted(const QByteArray& bytes, const QByteArray& label)
{
    QStringList locations;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith(label))
            locations << QString::fromLatin1(line.mid(label.size()).trimmed());
    }
    return locations;
}

} // namespace

// The bay reports of an upload and of Print Bay, from a real embedded Firebird database to a
// file or a pseudo-terminal.
class BayPrintingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_database.create(); }
    void init()
    {
        // The pointer is good only until cleanup() stops the database, so no test may keep it for
        // the next one.
        m_dm = &m_database.start();
        // Several tests take a missing printer file as proof that nothing was printed, so an old
        // report must not remain.
        QFile::remove(m_database.printerFile());
    }
    void cleanup() { m_database.stop(); }

    void uploadReportBytes_data();
    void uploadReportBytes();
    void printBayReportBytes_data();
    void printBayReportBytes();
    void terminalLineGetsEveryReportInBayOrder();
    void fileHoldsOnlyTheLastReport();
    void bayOfOnlyZerosIsPrintedAndTheBaysAfterIt();
    void printingFailureIsReportedAndTheRowsStillCommitted();
    void printingStopsAtTheFirstFailure();
    void printBayFailureNamesTheBayInTheSupportLog();
    void itemsMissingFromTheItemTableCountOnlyOnUploadTotals();
    void printBayWithoutRowsPrintsNothing_data();
    void printBayWithoutRowsPrintsNothing();
    void everyStoredSpellingOfTheBayIsReported_data();
    void everyStoredSpellingOfTheBayIsReported();
    void printBayRefusesLocationsThatAreNotNumbers_data();
    void printBayRefusesLocationsThatAreNotNumbers();

private:
    // Uploads the rows and prints the bays the upload listed, as the real command sequence does.
    // Returns the printing failure, or nothing when each report went out.
    std::optional<QString> upload(const ReadyRows& rows, const BayReportSettings& settings)
    {
        QStringList slUploadedLocations;
        uploadReadyRows(*m_dm, *readyGrid(rows), slUploadedLocations, noRowTakenBack);
        return tryPrintUploadedBays(*m_dm, slUploadedLocations, settings).failure;
    }
    // Prepares stored rows for Print Bay. It does print, but to a different file, so that the
    // printer file the test looks at stays absent. A failing check in here returns to the calling
    // test, which then carries on.
    void uploadWithoutPrinting(const ReadyRows& rows)
    {
        const QString elsewhere = m_database.folder() + QStringLiteral("/upload-printer.txt");
        QCOMPARE(upload(rows, pinnedReportSettings(elsewhere, true)), std::nullopt);
    }

    UploadDatabase m_database;
    TDM1* m_dm = nullptr;
};

// The same rows give two kinds of upload report, chosen by the totals setting. They differ in
// layout and also in whether the item missing from the item table is counted.
void BayPrintingTest::uploadReportBytes_data()
{
    QTest::addColumn<bool>("totalsDefault");
    QTest::addColumn<QStringList>("report");

    // 12347 is the sum 123471 cut to five characters. Without the missing item it would be 12346,
    // from 123466.
    QTest::newRow("totals setting on: upload totals report, every item counted")
        << true << uploadTotalsLines("12", "12347", "09:05:03");
    // Columns have fixed widths and longer values are cut: the quantity 123456 prints as 12345 and
    // the last price loses its final digit. The totals use the full values and are not cut. The
    // two passes over item 123456789 appear as one line with 7.
    QTest::newRow("totals setting off: upload item report, known items only")
        << false
        << QStringList{"",
                       "",
                       "",
                       "",
                       "Location   :12",
                       "Date       :16/12/2026 09:05:03",
                       "Scanned by :Ann O'Neil",
                       "",
                       "Item Numb Description         Sze Qty   Sell",
                       rule,
                       "100000002 Extra Long Descripti XXL     2    10.00",
                       "100000003                 Sock   S 12345     5.90",
                       "100000004            Dear Coat   L     1 123456.7",
                       "123456789           Blue Shirt   M     7     1.25",
                       rule,
                       "Location Total : 123466",
                       "Total Value    :851875.93",
                       "",
                       "",
                       signature,
                       "",
                       ""};
}

void BayPrintingTest::uploadReportBytes()
{
    QFETCH(bool, totalsDefault);
    QFETCH(QStringList, report);

    QCOMPARE(upload(bayTwelve, pinnedReportSettings(m_database.printerFile(), totalsDefault)),
             std::nullopt);
    QCOMPARE(readFileBytes(m_database.printerFile()), printed(report));
}

// Both Print Bay reports leave out the item missing from the item table, so both show 123466,
// unlike the totals report of an upload.
void BayPrintingTest::printBayReportBytes_data()
{
    QTest::addColumn<bool>("allItems");
    QTest::addColumn<QStringList>("report");

    const QStringList header{"", "", "", "Location   :12", "Date       :16/12/2026 09:05:03", ""};
    // The end of the item report. The total report reuses just its two total lines, taken with
    // mid(1, 2), and has one more blank line before the signature.
    const QStringList closing{
        rule, "Location Total : 123466", "Total Value    :851875.93", "", "", signature, "", ""};
    QTest::newRow("answer No: bay total report")
        << false
        << QStringList{"Stock Take Bay Total Report"} + header + closing.mid(1, 2) +
               QStringList{"", "", "", signature, "", ""};
    QTest::newRow("answer All: bay item report")
        << true
        << QStringList{"Stock Take Bay Item Report"} + header +
               QStringList{"Item Num  Sze   Qty     Sell", rule,
                           "100000002 XXL     2    10.00", "100000003   S 12345     5.90",
                           "100000004   L     1 123456.7", "123456789   M     7     1.25"} +
               closing;
}

// The rows must be stored first, because Print Bay reads them from the database and not from the
// grid. A true result means that a report was printed.
void BayPrintingTest::printBayReportBytes()
{
    QFETCH(bool, allItems);
    QFETCH(QStringList, report);

    uploadWithoutPrinting(bayTwelve);
    QVERIFY(printBay(*m_dm, 12, allItems, pinnedReportSettings(m_database.printerFile(), false)));
    QCOMPARE(readFileBytes(m_database.printerFile()), printed(report));
}

// The bays are uploaded as 12, 3, 100 and must print as 3, 12, 100. That is numeric order; as
// text, 100 would come first.
void BayPrintingTest::terminalLineGetsEveryReportInBayOrder()
{
    PseudoTerminalPair line;
    QVERIFY(line.start());
    BayReportSettings settings = pinnedReportSettings(line.programEnd(), true);
    int reportsDated = 0;
    // Each call returns a time one second later, starting at 09:05:03. The expected times 03, 04
    // and 05 therefore also show that the clock is read exactly once for each report.
    settings.clock = [&reportsDated] {
        return QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3)).addSecs(reportsDated++);
    };

    QCOMPARE(upload({readyRow("12", "123456789", "M", "3"), readyRow("3", "123456789", "M", "4"),
                     readyRow("100", "123456789", "M", "123456")},
                    settings),
             std::nullopt);

    // The totals fill five characters: 3 and 4 are padded on the left, while 123456 is cut to
    // 12345.
    const QByteArray expected = printed(uploadTotalsLines("3", "    4", "09:05:03")) +
                                printed(uploadTotalsLines("12", "    3", "09:05:04")) +
                                printed(uploadTotalsLines("100", "12345", "09:05:05"));
    QCOMPARE(line.receiveAtLeast(expected.size()), expected);
}

// Each report opens a plain file afresh and replaces the one before, so of the bays 3, 12 and 100
// only 100, the last in order, remains.
void BayPrintingTest::fileHoldsOnlyTheLastReport()
{
    QCOMPARE(upload({readyRow("12", "123456789", "M", "3"), readyRow("3", "123456789", "M", "4"),
                     readyRow("100", "123456789", "M", "6")},
                    pinnedReportSettings(m_database.printerFile(), true)),
             std::nullopt);
    QCOMPARE(readFileBytes(m_database.printerFile()),
             printed(uploadTotalsLines("100", "    6", "09:05:03")));
}

// A location of only zeros is the valid bay 0 and must not be taken for an empty one, which would
// lose its report or end the run before bay 5.
void BayPrintingTest::bayOfOnlyZerosIsPrintedAndTheBaysAfterIt()
{
    PseudoTerminalPair line;
    QVERIFY(line.start());
    QCOMPARE(
        upload({readyRow("00000", "123456789", "M", "3"), readyRow("5", "123456789", "M", "4")},
               pinnedReportSettings(line.programEnd(), false)),
        std::nullopt);

    // The signature is the last text of a report, so two of them mean that both location lines
    // have arrived.
    const QByteArray received =
        line.receiveUntil([](const QByteArray& bytes) { return bytes.count("Signed : ") >= 2; });
    QCOMPARE(locationsPrinted(received, "Location   :"), (QStringList{"0", "5"}));
}

// The upload is committed before printing starts, so a printer that cannot be opened must not undo
// it. The failure comes back as text instead of an exception. Even so, the location list is
// emptied.
void BayPrintingTest::printingFailureIsReportedAndTheRowsStillCommitted()
{
    const QString missing = m_database.folder() + QStringLiteral("/no such folder/lp0");
    QStringList slUploadedLocations;
    // Calls the two steps itself instead of using upload(), because the list has to be inspected
    // afterwards.
    uploadReadyRows(*m_dm, *readyGrid({readyRow("12", "123456789", "M", "3")}), slUploadedLocations,
                    noRowTakenBack);
    QCOMPARE(
        tryPrintUploadedBays(*m_dm, slUploadedLocations, pinnedReportSettings(missing, true))
            .failure,
        QString("Cannot open printer device \"%1\". %2").arg(missing, systemErrorText(ENOENT)));
    QVERIFY(slUploadedLocations.isEmpty());
    QCOMPARE(m_database.stockTakeRows(), QStringList{"12|123456789|M|3|1234"});
}

// Print Bay throws its failure to the caller and also records it, with the bay and the kind of
// report. The test keeps the thrown message and expects the same text in the log.
void BayPrintingTest::printBayFailureNamesTheBayInTheSupportLog()
{
    uploadWithoutPrinting({readyRow("12", "123456789", "M", "3")});
    const QString missing = m_database.folder() + QStringLiteral("/no such folder/lp0");
    const QString logPath = m_database.folder() + QStringLiteral("/support.log");
    QFile::remove(logPath);
    QString raised;
    {
        // The log object lives only in this block and is destroyed before the file is read. It is
        // created after the upload, so the upload's own events are not in the file.
        SupportLog log(logPath);
        try {
            printBay(*m_dm, 12, false, pinnedReportSettings(missing, false));
        } catch (const StockTakeError& error) {
            raised = error.message();
        }
    }
    QVERIFY(!raised.isEmpty());
    QCOMPARE(supportLogEvents(logPath),
             QStringList{"Print Bay: bay 12, bay total report (No): not printed: " + raised});
}

// The list is sorted before printing, to 3, x, 100. Bay 3 is printed, x cannot be converted and
// stops the run, and 100 is not reached.
void BayPrintingTest::printingStopsAtTheFirstFailure()
{
    uploadWithoutPrinting(
        {readyRow("3", "123456789", "M", "1"), readyRow("100", "123456789", "M", "2")});
    QStringList locations{"100", "x", "3"};
    // Passed by reference so that the number of finished reports is still known after the
    // exception.
    int reportsPrinted = 0;
    try {
        PrintUploadedBays(*m_dm, locations, pinnedReportSettings(m_database.printerFile(), false),
                          reportsPrinted);
        QFAIL("printing should have failed at bay x");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(), QStringLiteral("'x' is not a valid location number"));
    }
    // A failed run leaves the list in its sorted order with no entry removed, unlike
    // tryPrintUploadedBays, which empties it.
    QCOMPARE(locations, (QStringList{"3", "x", "100"}));
    // Also proves that bay 100 was not printed, since its report would have replaced this one in
    // the file.
    QCOMPARE(locationsPrinted(readFileBytes(m_database.printerFile()), "Location   :"),
             QStringList{"3"});
    QCOMPARE(reportsPrinted, 1);
}

// Bay 40 has nothing but an item the item table lacks. The upload totals report still counts its
// 5, but for Print Bay such a bay has no rows, so both answers return false and print nothing.
void BayPrintingTest::itemsMissingFromTheItemTableCountOnlyOnUploadTotals()
{
    QCOMPARE(upload({readyRow("40", "999999999", "M", "5")},
                    pinnedReportSettings(m_database.printerFile(), true)),
             std::nullopt);
    QCOMPARE(readFileBytes(m_database.printerFile()),
             printed(uploadTotalsLines("40", "    5", "09:05:03")));

    // The upload has just printed to this file, so it has to go before its absence can mean
    // anything.
    QFile::remove(m_database.printerFile());
    const BayReportSettings settings = pinnedReportSettings(m_database.printerFile(), false);
    QVERIFY(!printBay(*m_dm, 40, true, settings));
    QVERIFY(!printBay(*m_dm, 40, false, settings));
    QVERIFY(!QFileInfo::exists(m_database.printerFile()));
}

void BayPrintingTest::printBayWithoutRowsPrintsNothing_data()
{
    QTest::addColumn<bool>("allItems");

    QTest::newRow("answer No") << false;
    QTest::newRow("answer All") << true;
}

// Other bays have rows, so this shows that a bay without any gives false and does not even create
// the printer file.
void BayPrintingTest::printBayWithoutRowsPrintsNothing()
{
    QFETCH(bool, allItems);

    uploadWithoutPrinting(bayTwelve);
    QVERIFY(!printBay(*m_dm, 77, allItems, pinnedReportSettings(m_database.printerFile(), false)));
    QVERIFY(!QFileInfo::exists(m_database.printerFile()));
}

// The typed text is converted to a number first, so 12, 012 and +12 ask for the same bay.
void BayPrintingTest::everyStoredSpellingOfTheBayIsReported_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("allItems");

    QTest::newRow("Print Bay 12, totals") << "12" << false;
    QTest::newRow("Print Bay 12, all items") << "12" << true;
    QTest::newRow("Print Bay 012, all items") << "012" << true;
    QTest::newRow("Print Bay +12, totals") << "+12" << false;
}

// Bay 12 as the POS product or an older upload stored it ("012", " 12") and as this program
// stores it ("12"): one bay, whose report takes all of its rows and names it 12. Bay 120 is
// another bay.
void BayPrintingTest::everyStoredSpellingOfTheBayIsReported()
{
    QFETCH(QString, typed);
    QFETCH(bool, allItems);

    // Added directly to the table, because the test needs these exact spellings of the location.
    // Bay 12 then has 5 + 1 + 2 = 8; if bay 120 were matched as well, the total would be 17.
    m_database.addCommittedRow(QStringLiteral("012"), 100000003, QStringLiteral("S"), 5, 1000);
    m_database.addCommittedRow(QStringLiteral(" 12"), 100000002, QStringLiteral("XXL"), 1, 1000);
    m_database.addCommittedRow(QStringLiteral("120"), 100000004, QStringLiteral("L"), 9, 1000);
    m_database.addCommittedRow(QStringLiteral("12"), 123456789, QStringLiteral("M"), 2, 1234);

    QVERIFY(printBay(*m_dm, locationNumber(typed), allItems,
                     pinnedReportSettings(m_database.printerFile(), false)));
    const QByteArray report = readFileBytes(m_database.printerFile());
    QCOMPARE(locationsPrinted(report, "Location   :"), QStringList{"12"});
    QCOMPARE(locationsPrinted(report, "Location Total :"), QStringList{"8"});
    // Only the item report lists items. Item 100000004 was stored for bay 120 alone, so its number
    // must not appear.
    if (allItems) {
        QVERIFY(report.contains("100000002 XXL     1"));
        QVERIFY(report.contains("100000003   S     5"));
        QVERIFY(report.contains("123456789   M     2"));
        QVERIFY(!report.contains("100000004"));
    }
}

// Texts that contain a number are refused as a whole: "12 13" and 12 followed by a quote must not
// be read as bay 12.
void BayPrintingTest::printBayRefusesLocationsThatAreNotNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("allItems");

    QTest::newRow("letters, totals") << "abc" << false;
    QTest::newRow("letters, all items") << "abc" << true;
    QTest::newRow("a quote, totals") << "1'2" << false;
    QTest::newRow("a quote, all items") << "1'2" << true;
    QTest::newRow("statement text after a quote, totals") << "12' or '1'='1" << false;
    QTest::newRow("statement text after a quote, all items") << "12' or '1'='1" << true;
    QTest::newRow("two numbers") << "12 13" << true;
    QTest::newRow("empty text") << "" << true;
}

// locationNumber() is evaluated before printBay() is entered, so a text that is not a number stops
// there and cannot reach a statement. The message quotes the typed text unchanged, nothing is
// printed and the stored rows stay as they were.
void BayPrintingTest::printBayRefusesLocationsThatAreNotNumbers()
{
    QFETCH(QString, typed);
    QFETCH(bool, allItems);

    uploadWithoutPrinting(bayTwelve);
    const QStringList before = m_database.stockTakeRows();
    try {
        printBay(*m_dm, locationNumber(typed), allItems,
                 pinnedReportSettings(m_database.printerFile(), false));
        QFAIL("the location should have been refused");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid location number").arg(typed));
    }
    QVERIFY(!QFileInfo::exists(m_database.printerFile()));
    QCOMPARE(m_database.stockTakeRows(), before);
}

// These tests show no window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(BayPrintingTest)
#include "test_bayprinting.moc"
