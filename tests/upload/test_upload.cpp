/*
 * Sends grids of ready rows through uploadReadyRows and then reads back what the database holds:
 * the staging table, the stock-take rows and the list of uploaded bays. A successful upload must
 * merge its rows, empty the staging table and end its own transaction. A failed one must leave the
 * tables and the caller's list as they were, so that the same rows can be sent again. The last
 * test adds a second station whose open transaction blocks the upload until its wait runs out.
 */
#include "LockTimeout.h"
#include "UploadFixture.h"

#include "platform/Errors.h"
#include "scan/ResultGrids.h"
#include "upload/StockTakeUpload.h"

#include <QFileInfo>
#include <QTest>

using namespace ResultGrids;

// The upload's staging, merging and commit against a real embedded Firebird database.
class UploadTest : public QObject
{
    Q_OBJECT

private slots:
    // The database is created once, then started and stopped around each test and each data row.
    // Expected lists name the whole stock-take table, so rows left over from one run would break
    // the next.
    void initTestCase() { m_database.create(); }
    void init() { m_dm = &m_database.start(); }
    void cleanup() { m_database.stop(); }

    void readyRowsAreMerged_data();
    void readyRowsAreMerged();
    void lastRowIsNeverUploadedWhateverItHolds();
    void uploadStartsAndEndsATransactionOfItsOwn();
    void emptyReadyGridStillCommits();
    void failedUploadLeavesNoTraceAndCanBeRetried_data();
    void failedUploadLeavesNoTraceAndCanBeRetried();
    void manyRowsAreStagedAFewStatementsAtATime();
    void anotherStationsUploadHoldsTheTablesUntilTheWaitRunsOut();

private:
    UploadDatabase m_database;
    // Not owned here: init points it at the object that start() returns, anew for each run.
    TDM1* m_dm = nullptr;
};

// The arguments of readyRow are bay, item, size and quantity. Stored rows read back as
// bay|item|size|quantity|department, where the department is the first four digits of the item
// number: 123456789 gives 1234.
void UploadTest::readyRowsAreMerged_data()
{
    QTest::addColumn<ReadyRows>("rows");
    QTest::addColumn<QStringList>("stockTake");
    QTest::addColumn<QStringList>("locations");

    // Rows that agree in bay, item and size become one row with the quantities added. A difference
    // in any of the three keeps them apart, as the next two cases show.
    QTest::newRow("same bay, item and size: 3 and 4 give 7")
        << ReadyRows{readyRow("12", "123456789", "M", "3"), readyRow("12", "123456789", "M", "4")}
        << QStringList{"12|123456789|M|7|1234"} << QStringList{"12"};
    QTest::newRow("two sizes give two rows")
        << ReadyRows{readyRow("12", "123456789", "M", "3"), readyRow("12", "123456789", "L", "4")}
        << QStringList{"12|123456789|L|4|1234", "12|123456789|M|3|1234"} << QStringList{"12"};
    // Text order puts 12 before 3. The list of bays comes back in that order too, not in the order
    // of the grid.
    QTest::newRow("two bays give two rows, bays read back in text order")
        << ReadyRows{readyRow("3", "123456789", "M", "3"), readyRow("12", "123456789", "M", "4")}
        << QStringList{"12|123456789|M|4|1234", "3|123456789|M|3|1234"} << QStringList{"12", "3"};
    // The bay is reduced to its number before merging; otherwise 00012 and 12 would be stored as
    // two bays.
    QTest::newRow("bay 00012 is stored as 12, merged with bay 12")
        << ReadyRows{readyRow("00012", "123456789", "M", "3"),
                     readyRow("12", "123456789", "M", "4")}
        << QStringList{"12|123456789|M|7|1234"} << QStringList{"12"};
    // An item number shorter than four digits is its own department. The quantity 00002 is read as
    // a number and becomes 2, while the size 001 stays text.
    QTest::newRow("item 123 gives department 123")
        << ReadyRows{readyRow("5", "123", "001", "00002")} << QStringList{"5|123|001|2|123"}
        << QStringList{"5"};
    QTest::newRow("blanks and control characters around cells are trimmed")
        << ReadyRows{readyRow(" 12\t", "\t123456789 ", " M ", " 3\r")}
        << QStringList{"12|123456789|M|3|1234"} << QStringList{"12"};
    // The middle row has an empty bay, which would fail the upload if it were converted, so it has
    // to be skipped before that.
    QTest::newRow("a Total row above the last row is not uploaded")
        << ReadyRows{readyRow("12", "123456789", "M", "3"), readyRow("", "Total", "", "3"),
                     readyRow("14", "123456789", "M", "1")}
        << QStringList{"12|123456789|M|3|1234", "14|123456789|M|1|1234"} << QStringList{"12", "14"};
    QTest::newRow("the size is text and keeps its zeros")
        << ReadyRows{readyRow("7", "123456789", "001", "1")}
        << QStringList{"7|123456789|001|1|1234"} << QStringList{"7"};
}

void UploadTest::readyRowsAreMerged()
{
    QFETCH(ReadyRows, rows);
    QFETCH(QStringList, stockTake);
    QFETCH(QStringList, locations);

    const auto ready = readyGrid(rows);
    QStringList slUploadedLocations;
    const UploadedRows uploaded =
        uploadReadyRows(*m_dm, *ready, slUploadedLocations, noRowTakenBack);
    QCOMPARE(slUploadedLocations, locations);
    // Staged rows are only a stepping stone: any left behind could be merged again by a later
    // upload.
    QCOMPARE(m_database.stagingRowCount(), 0);
    QCOMPARE(m_database.stockTakeRows(), stockTake);
    // Stock_take held nothing before: the upload's rows are all of it.
    QCOMPARE(uploaded.merged, int(stockTake.size()));
    // The caller's list started empty, so it and the returned list hold the same bays here.
    QCOMPARE(uploaded.locations, locations);
}

// The last grid row is left out because of its position, not its content. Here it holds valid data
// for bay 13 and no Total mark, and it still must not be stored.
void UploadTest::lastRowIsNeverUploadedWhateverItHolds()
{
    StringGrid ready(7, 2);
    appendGridRow(ready, readyRow("12", "123456789", "M", "3"));
    const QStringList lastRow = readyRow("13", "123456789", "M", "4");
    // Grid column 0 is left alone, so list entry 0 goes into column 1.
    for (int column = 1; column <= lastRow.size(); ++column)
        ready.setCell(column, ready.rowCountValue() - 1, lastRow[column - 1]);

    QStringList slUploadedLocations;
    uploadReadyRows(*m_dm, ready, slUploadedLocations, noRowTakenBack);
    QCOMPARE(slUploadedLocations, QStringList{"12"});
    QCOMPARE(m_database.stockTakeRows(), QStringList{"12|123456789|M|3|1234"});
}

void UploadTest::uploadStartsAndEndsATransactionOfItsOwn()
{
    QVERIFY(!m_dm->UploadTransaction.inTransaction());
    const auto ready = readyGrid({readyRow("12", "123456789", "M", "3")});
    // An entry is already present to show that new bays are appended and earlier ones kept.
    QStringList slUploadedLocations{"earlier"};
    uploadReadyRows(*m_dm, *ready, slUploadedLocations, noRowTakenBack);
    QVERIFY(!m_dm->UploadTransaction.inTransaction());
    QCOMPARE(slUploadedLocations, (QStringList{"earlier", "12"}));
    QCOMPARE(m_database.stockTakeRows(), QStringList{"12|123456789|M|3|1234"});
}

void UploadTest::emptyReadyGridStillCommits()
{
    // The grid's only data row is the Total row, which is also the last, so there is nothing to
    // stage. The upload must still end its transaction.
    StringGrid ready(7, 2);
    ready.setCell(ReadyColumn::ItemCode, 1, totalMark);
    ready.setCell(ReadyColumn::Quantity, 1, QStringLiteral("0"));

    QStringList slUploadedLocations;
    uploadReadyRows(*m_dm, ready, slUploadedLocations, noRowTakenBack);
    QVERIFY(slUploadedLocations.isEmpty());
    QVERIFY(!m_dm->UploadTransaction.inTransaction());
    // Printing an empty list of bays counts as success, and the check below shows that it creates
    // no output file.
    QCOMPARE(tryPrintUploadedBays(*m_dm, slUploadedLocations,
                                  pinnedReportSettings(m_database.printerFile(), true))
                 .failure,
             std::nullopt);
    QVERIFY(!QFileInfo::exists(m_database.printerFile()));
    QCOMPARE(m_database.stockTakeRows(), QStringList());
}

// Each case spoils the third of five rows, so failures happen with good rows on both sides. The
// cases run in order of how far the upload gets: cell conversion, staging, merge, emptying the
// staging table, commit.
void UploadTest::failedUploadLeavesNoTraceAndCanBeRetried_data()
{
    QTest::addColumn<QStringList>("badThirdRow");
    QTest::addColumn<QString>("messageStart");
    // Empty for a cell that does not convert; else what the database said.
    QTest::addColumn<QString>("databaseReason");

    // Rows are numbered from one in messages, and the cell texts are quoted as they stand in the
    // grid.
    const QString rowThree = QStringLiteral("Ready row 3 (location \"%1\", item \"%2\"): ");
    QTest::newRow("letters in the quantity")
        << readyRow("14", "123456789", "M", "3x")
        << rowThree.arg("14", "123456789") + "'3x' is not a valid integer value" << QString();
    QTest::newRow("empty quantity")
        << readyRow("14", "123456789", "M", "")
        << rowThree.arg("14", "123456789") + "'' is not a valid integer value" << QString();
    QTest::newRow("empty location")
        << readyRow("", "123456789", "M", "3")
        << rowThree.arg("", "123456789") + "'' is not a valid integer value" << QString();
    // The quote inside the cell must reach the message unchanged, giving '1'4'.
    QTest::newRow("letters in the location, with a quote")
        << readyRow("1'4", "123456789", "M", "3")
        << rowThree.arg("1'4", "123456789") + "'1'4' is not a valid integer value" << QString();
    QTest::newRow("empty item number")
        << readyRow("14", "", "M", "3")
        << rowThree.arg("14", "") + "'' is not a valid integer value" << QString();
    // The cells convert, so the refusal comes from the database, but the message must still name
    // the row.
    QTest::newRow("size longer than its column, refused by the database")
        << readyRow("14", "123456789", "MUCH TOO LONG", "3") << rowThree.arg("14", "123456789")
        << "string right truncation";
    // In this case and the two below, all cells convert and the test database refuses the values
    // at a later step. No single row is to blame by then, so no message start is expected.
    QTest::newRow("merge into Stock_take refused after staging")
        << readyRow("14", "123456789", "M", "99999") << QString() << "refused by the test database";
    QTest::newRow("emptying the staging table refused after the merge")
        << readyRow("666", "123456789", "M", "3") << QString() << "refused by the test database";
    QTest::newRow("commit refused")
        << readyRow("777", "123456789", "M", "3") << QString() << "refused by the test database";
}

void UploadTest::failedUploadLeavesNoTraceAndCanBeRetried()
{
    QFETCH(QStringList, badThirdRow);
    QFETCH(QString, messageStart);
    QFETCH(QString, databaseReason);

    // A row committed beforehand makes the later comparison meaningful: the failed upload must
    // neither remove nor change what was there.
    m_database.addCommittedRow(QStringLiteral("50"), 123456789, QStringLiteral("S"), 9, 1234);
    const QStringList before = m_database.stockTakeRows();
    // Bay 12 stands first and last with the same item and size, so the retry must also merge
    // across the repaired row: 3 + 4 = 7.
    ReadyRows rows{readyRow("12", "123456789", "M", "3"), readyRow("13", "123456789", "M", "1"),
                   badThirdRow, readyRow("15", "100000002", "XXL", "2"),
                   readyRow("12", "123456789", "M", "4")};
    QStringList slUploadedLocations{"earlier"};

    try {
        uploadReadyRows(*m_dm, *readyGrid(rows), slUploadedLocations, noRowTakenBack);
        QFAIL("the upload should have failed");
    } catch (const ConversionError& error) {
        // A conversion error is right only for cases without a database reason. Its message is
        // compared in full, as nothing from the server follows it.
        QVERIFY2(databaseReason.isEmpty(), qPrintable(error.message()));
        QCOMPARE(error.message(), messageStart);
    } catch (const DatabaseError& error) {
        // An empty start matches any message, so the late failures are judged by the database's
        // reason alone.
        QVERIFY2(error.message().startsWith(messageStart), qPrintable(error.message()));
        QVERIFY2(!databaseReason.isEmpty() && error.message().contains(databaseReason),
                 qPrintable(error.message()));
    }
    // The list must not gain bays whose rows were rolled back, or they would be taken for
    // uploaded.
    QCOMPARE(slUploadedLocations, QStringList{"earlier"});
    QCOMPARE(m_database.stagingRowCount(), 0);
    QCOMPARE(m_database.stockTakeRows(), before);

    // Nothing of the failed upload is left for a later commit to save.
    QVERIFY(!m_dm->UploadTransaction.inTransaction());

    // Only the bad row is replaced. The retry runs on the same m_dm, so it also shows that the
    // failure left it usable.
    rows[2] = readyRow("14", "123456789", "M", "3");
    slUploadedLocations.clear();
    uploadReadyRows(*m_dm, *readyGrid(rows), slUploadedLocations, noRowTakenBack);
    QCOMPARE(m_database.stockTakeRows(),
             (QStringList{"12|123456789|M|7|1234", "13|123456789|M|1|1234", "14|123456789|M|3|1234",
                          "15|100000002|XXL|2|1000", "50|123456789|S|9|1234"}));
}

// 250 rows take three staging statements, the last one shorter: every row is staged once, and a
// row the database refuses is still named.
void UploadTest::manyRowsAreStagedAFewStatementsAtATime()
{
    ReadyRows rows;
    // The rows are spread over bays 100 to 106, and each quantity equals its row index, so the
    // bays get different totals.
    for (int row = 0; row < 250; ++row)
        rows << readyRow(QString::number(100 + row % 7), "123456789", "M", QString::number(row));
    // Index 172 is ready row 173, and 172 % 7 is 4, hence bay 104 in the message. The database
    // refuses a statement holding many rows, yet the error must point to this one.
    rows[172][2] = QStringLiteral("MUCH TOO LONG");
    QStringList slUploadedLocations;
    try {
        uploadReadyRows(*m_dm, *readyGrid(rows), slUploadedLocations, noRowTakenBack);
        QFAIL("the upload should have failed");
    } catch (const DatabaseError& error) {
        QVERIFY2(
            error.message().startsWith("Ready row 173 (location \"104\", item \"123456789\"): "),
            qPrintable(error.message()));
    }
    QCOMPARE(m_database.stagingRowCount(), 0);
    QCOMPARE(m_database.stockTakeRows(), QStringList());

    rows[172][2] = QStringLiteral("M");
    uploadReadyRows(*m_dm, *readyGrid(rows), slUploadedLocations, noRowTakenBack);
    QStringList expected;
    for (int bay = 0; bay < 7; ++bay) {
        int quantity = 0;
        // Adds up the indexes that fall to this bay. Bay 100 gets 0, 7, 14 and so on to 245, which
        // makes 4410; losing the last of them would leave 4165.
        for (int row = bay; row < 250; row += 7)
            quantity += row;
        expected << QStringLiteral("%1|123456789|M|%2|1234").arg(100 + bay).arg(quantity);
    }
    QCOMPARE(m_database.stockTakeRows(), expected);
    // The list was not cleared after the failure, so a size of seven also shows that the failed
    // attempt added nothing.
    QCOMPARE(slUploadedLocations.size(), 7);
}

// An upload waits uploadWaitSeconds for another station's upload to end: the server holds that as
// the upload transaction's lock timeout, and reports the timeout once it has run out.
void UploadTest::anotherStationsUploadHoldsTheTablesUntilTheWaitRunsOut()
{
    // Declared before the TDM1 built on it, so it is destroyed after it.
    MainFormFields otherFields;
    TDM1 otherStation(otherFields, otherFields);
    // This station stages no rows: starting the upload transaction is enough to hold the tables
    // against the other upload.
    otherStation.UploadTransaction.startTransaction();
    // The query runs in a different transaction on the same connection. Leaving out its own
    // transaction leaves the upload transaction, whose timeout is wanted.
    otherStation.IBQuery1.open(
        QStringLiteral("select mon$lock_timeout as waits from mon$transactions "
                       "where mon$attachment_id = current_connection "
                       "and mon$transaction_id <> current_transaction"));
    QCOMPARE(otherStation.IBQuery1.fieldAsInteger(QStringLiteral("waits")),
             qint64(IBTransaction::uploadWaitSeconds));
    // There must be no second row, or the timeout read above might belong to some other
    // transaction.
    otherStation.IBQuery1.next();
    QVERIFY(otherStation.IBQuery1.eof());

    const auto ready = readyGrid({readyRow("12", "123456789", "M", "3")});
    QStringList slUploadedLocations;
    try {
        // Blocks for the whole wait before it throws, which makes this test slow by design.
        uploadReadyRows(*m_dm, *ready, slUploadedLocations, noRowTakenBack);
        QFAIL("the upload should have failed");
    } catch (const DatabaseLockConflict& error) {
        // The message tells the user the wait in seconds, so a different figure fails here. Only
        // the start is compared, because the server's own text follows in brackets.
        QVERIFY2(error.message().startsWith(
                     "Another station's upload holds the stock-take table. This upload waited 30 "
                     "seconds for it and saved nothing; the ready rows are kept. Press Upload "
                     "again. ("),
                 qPrintable(error.message()));
        // The server's text must report a timeout, which shows that the upload waited instead of
        // being refused at once.
        QVERIFY2(error.message().contains(lockTimedOut), qPrintable(error.message()));
    }
    QVERIFY(!m_dm->UploadTransaction.inTransaction());
    QVERIFY(slUploadedLocations.isEmpty());
    QCOMPARE(m_database.stockTakeRows(), QStringList());

    // The other station has to end its transaction first, or the second attempt would wait and
    // fail as well. The same grid is then uploaded unchanged, as the message promised.
    otherStation.UploadTransaction.commit();
    uploadReadyRows(*m_dm, *ready, slUploadedLocations, noRowTakenBack);
    QCOMPARE(m_database.stockTakeRows(), QStringList{"12|123456789|M|3|1234"});
}

QTEST_GUILESS_MAIN(UploadTest)
#include "test_upload.moc"
