/*
 * Tests how IBQuery1 and IBSQL1 read and write a Firebird database and how their transactions
 * behave, alone and beside other connections. The database with its probe table is made once, and
 * each test or data row gets a new TDM1 on it. IBQuery1 works in IBTransaction1 and starts it by
 * itself, while IBSQL1 needs UploadTransaction to be started first. The last tests use Till
 * objects as further connections that hold row or table locks against the first. Committed changes
 * stay for later tests, so the probe values are put back.
 */
#include "LockTimeout.h"
#include "PosTestInstallation.h"
#include "TillTransaction.h"

#include "MainFormFields.h"
#include "data/DataModule.h"
#include "platform/Errors.h"

#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Columns of every kind the readers meet in a POS database.
const QString readerFixtureSql = QStringLiteral(R"SQL(
create table probe (
  id integer,
  fixed_none char(3),
  fixed_utf8 char(3) character set utf8,
  varying_utf8 varchar(10) character set utf8,
  money numeric(15,4),
  small_money numeric(4,2),
  whole bigint,
  real_number double precision
);
commit;
insert into probe values (1, 'S', null, null, 0.0001, 12.34, 42, 1.5);
insert into probe values (2, null, null, null, 99999999999.9999, -0.05, null, null);
insert into probe values (3, 'ABC', 'xyz', '', -123.4567, 0, -9223372036854775808, -2.25);
)SQL");

} // namespace

// The data-access components over a real embedded Firebird database: how a
// query finds rows and reads columns, and how the one transaction behaves.
class DataAccessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_installation.createDatabase(readerFixtureSql);
        m_installation.writeDefaultSettings();
        // Non-ASCII text goes in through a bound parameter, as the program's
        // own statements send it.
        init();
        // Qt Test calls init and cleanup around test functions, not around initTestCase, so this
        // method calls them itself to have a data module for the update.
        m_dm->UploadTransaction.startTransaction();
        m_dm->IBSQL1.execute(
            QStringLiteral("update probe set fixed_utf8 = ?, varying_utf8 = ? where id = 1"),
            {QStringLiteral("é"), QStringLiteral("ü")});
        m_dm->UploadTransaction.commit();
        cleanup();
    }
    void init()
    {
        m_dm = std::make_unique<TDM1>(m_fields, m_fields);
        QVERIFY(!m_dm->connectionFailed());
    }
    void cleanup() { m_dm.reset(); }

    void readsColumns_data();
    void readsColumns();
    void readsNumbers_data();
    void readsNumbers();
    void foundMeansTheFirstFetchGaveARow();
    void stepsThroughRows();
    void stepsThroughRowsFetchedInBatches_data();
    void stepsThroughRowsFetchedInBatches();
    void failingRowEndsTheStepsWithItsError();
    void missingColumnIsNamedWithTheQuery();
    void queryStartsTheTransactionAndCommitClosesIt();
    void statementWithoutTransactionIsRefused();
    void endOfRunUndoesAnUnfinishedUpload();
    void failedStatementLeavesTransactionActive();
    void checksSeeWhatOthersCommitAndNeverWait();
    void anUploadHoldsOnlyTheStockTakeTables();

private:
    QString probeText(int id, const QString& column)
    {
        // The id must exist: the field is read from the first row without asking found.
        m_dm->IBQuery1.open(QStringLiteral("select * from probe where id = ?"), {qint64(id)});
        return m_dm->IBQuery1.fieldAsString(column);
    }

    PosTestInstallation m_installation;
    MainFormFields m_fields;
    std::unique_ptr<TDM1> m_dm;
};

// A CHAR comes back padded to its width, so "S" in a char(3) reads as "S" and two blanks. In UTF8
// the width counts characters, not bytes: "é" takes two bytes and still gets exactly two blanks.
// NULL reads as an empty text, the same as an empty VARCHAR. FIXED_UTF8 is asked for in upper case
// because column names match in either case.
void DataAccessTest::readsColumns_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");

    QTest::newRow("CHAR keeps its blanks") << 1 << "fixed_none"
                                           << "S  ";
    QTest::newRow("UTF8 CHAR cut to its width in characters") << 1 << "FIXED_UTF8"
                                                              << "é  ";
    QTest::newRow("UTF8 VARCHAR as stored") << 1 << "varying_utf8"
                                            << "ü";
    QTest::newRow("empty VARCHAR") << 3 << "varying_utf8"
                                   << "";
    QTest::newRow("NULL text") << 2 << "fixed_none"
                               << "";
    QTest::newRow("money") << 3 << "money"
                           << "-123.4567";
    QTest::newRow("bigint") << 3 << "whole"
                            << "-9223372036854775808";
}

void DataAccessTest::readsColumns()
{
    QFETCH(int, id);
    QFETCH(QString, column);
    QFETCH(QString, text);

    QCOMPARE(probeText(id, column), text);
}

// fieldAsInteger cuts the fraction off towards zero, so -123.4567 gives -123 and -0.05 gives 0.
// fieldAsCurrency counts in ten-thousandths whatever the scale of the column: 12.34 with two
// decimals becomes 123400, and the double -2.25 becomes -22500. NULL is 0 for both.
void DataAccessTest::readsNumbers_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("column");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<qint64>("tenThousandths");

    QTest::newRow("smallest money") << 1 << "money" << qint64(0) << qint64(1);
    QTest::newRow("largest money")
        << 2 << "money" << qint64(99999999999) << qint64(999999999999999);
    QTest::newRow("negative money") << 3 << "money" << qint64(-123) << qint64(-1234567);
    QTest::newRow("two-decimal numeric") << 1 << "small_money" << qint64(12) << qint64(123400);
    QTest::newRow("small negative numeric") << 2 << "small_money" << qint64(0) << qint64(-500);
    QTest::newRow("bigint") << 1 << "whole" << qint64(42) << qint64(420000);
    QTest::newRow("double") << 3 << "real_number" << qint64(-2) << qint64(-22500);
    QTest::newRow("NULL number") << 2 << "whole" << qint64(0) << qint64(0);
}

void DataAccessTest::readsNumbers()
{
    QFETCH(int, id);
    QFETCH(QString, column);
    QFETCH(qint64, whole);
    QFETCH(qint64, tenThousandths);

    m_dm->IBQuery1.open(QStringLiteral("select * from probe where id = ?"), {qint64(id)});
    QCOMPARE(m_dm->IBQuery1.fieldAsInteger(column), whole);
    QCOMPARE(m_dm->IBQuery1.fieldAsCurrency(column).tenThousandths(), tenThousandths);
}

void DataAccessTest::foundMeansTheFirstFetchGaveARow()
{
    m_dm->IBQuery1.open(QStringLiteral("select * from probe where id = ?"), {qint64(99)});
    QVERIFY(!m_dm->IBQuery1.found());
    m_dm->IBQuery1.open(QStringLiteral("select * from probe"));
    QVERIFY(m_dm->IBQuery1.found());
    // A count without a group always yields one row, so found is true even when the number in it
    // is 0. Whoever asks for a count has to read the column.
    m_dm->IBQuery1.open(QStringLiteral("select count(*) as found from probe where id = 99"));
    QVERIFY(m_dm->IBQuery1.found());
    QCOMPARE(m_dm->IBQuery1.fieldAsInteger(QStringLiteral("FOUND")), qint64(0));
}

void DataAccessTest::stepsThroughRows()
{
    m_dm->IBQuery1.open(QStringLiteral("select id from probe order by id"));
    QStringList ids;
    // open already stands on the first row, so the loop reads before it steps; calling next first
    // would skip a row.
    for (; !m_dm->IBQuery1.eof(); m_dm->IBQuery1.next())
        ids << m_dm->IBQuery1.fieldAsString(QStringLiteral("id"));
    QCOMPARE(ids, QStringList({"1", "2", "3"}));
}

namespace {

// The numbers 1 to 1,000 (as far as the parameter says), one a row.
const QString numbersSql =
    QStringLiteral("with recursive numbers(n) as (select 1 from rdb$database union all select n + "
                   "1 from numbers where n < 1000) select n from numbers where n <= ?");

} // namespace

// Rows come from the database many at a time; each is read in its turn, none twice, none lost at
// the edges of a batch.
void DataAccessTest::stepsThroughRowsFetchedInBatches_data()
{
    QTest::addColumn<int>("rows");
    // The counts lie on and just beside 128 and its double, where a row could be lost or read
    // twice between batches, along with an empty result and a single row. They must not exceed
    // 1000, where numbersSql stops counting.
    for (const int rows : {0, 1, 2, 128, 129, 130, 256, 257, 1000})
        QTest::addRow("%d rows", rows) << rows;
}

void DataAccessTest::stepsThroughRowsFetchedInBatches()
{
    QFETCH(int, rows);
    IBQuery& query = m_dm->IBQuery1;
    query.open(numbersSql, {qint64(rows)});
    QCOMPARE(query.found(), rows > 0);
    QList<qint64> numbers;
    for (; !query.eof(); query.next())
        numbers << query.fieldAsInteger(QStringLiteral("n"));
    QList<qint64> expected;
    for (qint64 number = 1; number <= rows; ++number)
        expected << number;
    QCOMPARE(numbers, expected);
    // A step past the end is allowed and changes nothing: eof stays true.
    query.next();
    QVERIFY(query.eof());
}

// A row the database fails to make (a division by zero in row 200) raises its error as the steps
// reach it, and the query runs again afterwards.
void DataAccessTest::failingRowEndsTheStepsWithItsError()
{
    IBQuery& query = m_dm->IBQuery1;
    // Row 1 gives 1 / -199, which is fine, so open succeeds and found is true. Row 200 divides by
    // zero, with a hundred more rows wanted behind it.
    query.open(QStringLiteral("select 1 / (n - 200) as quotient from (%1)").arg(numbersSql),
               {qint64(300)});
    QVERIFY(query.found());
    int stepped = 0;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, [&] {
        for (; !query.eof(); query.next())
            ++stepped;
    }());
    // Only an upper limit: 199 rows come before the failing one, but as rows are fetched in
    // batches the error may show up before all of them have been stepped through.
    QVERIFY2(stepped < 200, qPrintable(QString::number(stepped)));
    // The failed query is closed and the same component opened with another statement, which must
    // start at its own first row.
    query.close();
    query.open(numbersSql, {qint64(3)});
    QCOMPARE(query.fieldAsInteger(QStringLiteral("n")), qint64(1));
}

void DataAccessTest::missingColumnIsNamedWithTheQuery()
{
    m_dm->IBQuery1.open(QStringLiteral("select id from probe"));
    try {
        // The query itself is valid; the error comes when the field is read. Its message begins
        // with the name of the component, which tells several queries apart.
        m_dm->IBQuery1.fieldAsString(QStringLiteral("size41"));
        QFAIL("expected a database error");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), QStringLiteral("IBQuery1: Field 'size41' not found"));
    }
}

void DataAccessTest::queryStartsTheTransactionAndCommitClosesIt()
{
    QVERIFY(!m_dm->IBTransaction1.inTransaction());
    m_dm->IBQuery1.open(QStringLiteral("select id from probe"));
    QVERIFY(m_dm->IBTransaction1.inTransaction());
    // The commit also closes the query, so rows still needed must be read before it.
    m_dm->IBTransaction1.commit();
    QVERIFY(!m_dm->IBTransaction1.inTransaction());
    QVERIFY(!m_dm->IBQuery1.isOpen());
    // The prepared statement outlives the commit and runs in the next one.
    m_dm->IBQuery1.open(QStringLiteral("select id from probe"));
    QVERIFY(m_dm->IBQuery1.found());
}

void DataAccessTest::statementWithoutTransactionIsRefused()
{
    try {
        // Unlike IBQuery1, IBSQL1 does not start a transaction on demand. The refusal must not
        // leave one started either, as the last line checks.
        m_dm->IBSQL1.execute(QStringLiteral("delete from stock_count"));
        QFAIL("expected a database error");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), QStringLiteral("Transaction is not active"));
    }
    QVERIFY(!m_dm->UploadTransaction.inTransaction());
}

void DataAccessTest::endOfRunUndoesAnUnfinishedUpload()
{
    m_dm->UploadTransaction.startTransaction();
    m_dm->IBSQL1.execute(
        QStringLiteral("insert into stock_count (Location, Item_Number, Sise, Qty, "
                       "Department) values (?, ?, ?, ?, ?)"),
        {qint64(7), qint64(123), QStringLiteral("M"), qint64(2), qint64(1234)});
    // Opens the transaction of the checks as well, so the data module is destroyed with both
    // transactions active and a query open. The inserted row was never committed, and the data
    // module built next must count 0 rows.
    m_dm->IBQuery1.open(QStringLiteral("select id from probe"));
    m_dm.reset();

    init();
    m_dm->IBQuery1.open(QStringLiteral("select count(*) as found from stock_count"));
    QCOMPARE(m_dm->IBQuery1.fieldAsInteger(QStringLiteral("found")), qint64(0));
}

void DataAccessTest::failedStatementLeavesTransactionActive()
{
    // open starts the transaction before the statement fails, and the failure does not end it. The
    // caller still has to commit or roll back.
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             m_dm->IBQuery1.open(QStringLiteral("select * from no_such_table")));
    QVERIFY(m_dm->IBTransaction1.inTransaction());
    QVERIFY(!m_dm->IBQuery1.isOpen());
}

// A till on a connection of its own, changing a probe row and keeping its transaction open.
class Till
{
public:
    Till(MainFormFields& fields) : m_dm(fields, fields)
    {
        // An exception instead of QVERIFY, which would merely return from the constructor and
        // leave a till with no transaction in m_sale.
        if (m_dm.connectionFailed())
            throw std::runtime_error("the till cannot connect");
        m_sale.emplace(m_dm.IBDatabase1);
    }
    void write(const QString& sql) { m_sale->execute(sql); }
    void commit() { m_sale->commit(); }

private:
    TDM1 m_dm;
    // Optional because it can be made only once m_dm is known to be connected. Declared after
    // m_dm, it is destroyed first, while the database it works on still exists.
    std::optional<TillTransaction> m_sale;
};

void DataAccessTest::checksSeeWhatOthersCommitAndNeverWait()
{
    QCOMPARE(probeText(1, QStringLiteral("whole")), QStringLiteral("42"));
    // The checks' transaction is open before the till writes. The 43 read further down therefore
    // proves that a running transaction sees later commits, which a snapshot taken at its start
    // would not.
    QVERIFY(m_dm->IBTransaction1.inTransaction());
    MainFormFields tillFields;
    Till till(tillFields);
    till.write(QStringLiteral("update probe set whole = 43 where id = 1"));
    // The till's change is not committed: the last committed value, at once.
    QCOMPARE(probeText(1, QStringLiteral("whole")), QStringLiteral("42"));
    till.commit();
    // Seen in the same transaction of the checks, without a commit of theirs.
    QVERIFY(m_dm->IBTransaction1.inTransaction());
    QCOMPARE(probeText(1, QStringLiteral("whole")), QStringLiteral("43"));

    // Puts back the committed 42, which readsNumbers expects of this row in the shared database.
    Till undo(tillFields);
    undo.write(QStringLiteral("update probe set whole = 42 where id = 1"));
    undo.commit();
}

// An upload holds Stock_take and stock_count from its start: the checks read them meanwhile and a
// till writes its own tables, while anyone else writing those two waits for the upload to end.
void DataAccessTest::anUploadHoldsOnlyTheStockTakeTables()
{
    const QString countRows = QStringLiteral("select count(*) as found from stock_take");
    const QString addRow = QStringLiteral("insert into stock_take (Location) values ('8')");
    m_dm->UploadTransaction.startTransaction();
    m_dm->IBSQL1.execute(QStringLiteral("insert into stock_take (Location) values ('9')"));

    MainFormFields otherFields;
    TDM1 otherStation(otherFields, otherFields);
    otherStation.IBQuery1.open(countRows);
    // The row with bay 9 is not committed, so the other station counts 0, and it gets that answer
    // without waiting for the upload.
    QCOMPARE(otherStation.IBQuery1.fieldAsInteger(QStringLiteral("found")), qint64(0));
    Till till(otherFields);
    // Sets the column to itself: the values stay, yet the row is really written and needs its
    // lock.
    till.write(QStringLiteral("update probe set whole = whole where id = 2"));
    till.commit();

    // A connection of its own, as the conflict must arise between two transactions. Bay 8 is a new
    // row that collides with no row of the upload, so what it waits for is the lock on the table.
    Till stockTakeProcessing(otherFields);
    try {
        stockTakeProcessing.write(addRow);
        QFAIL("a write to a table the upload holds went through");
    } catch (const DatabaseLockConflict& conflict) {
        // It waited for its own lock timeout, not refused at once: the server says which.
        QVERIFY2(conflict.message().contains(lockTimedOut), qPrintable(conflict.message()));
    }

    // Ends the upload and releases both tables. The insert that timed out before must now go
    // through at once on a new till.
    m_dm->UploadTransaction.rollback();
    Till afterTheUpload(otherFields);
    afterTheUpload.write(addRow);
}

QTEST_GUILESS_MAIN(DataAccessTest)
#include "test_dataaccess.moc"
