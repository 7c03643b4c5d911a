#include "upload/StockTakeUpload.h"

#include "data/DataModule.h"
#include "platform/Errors.h"
#include "platform/Integers.h"
#include "platform/TextRules.h"
#include "scan/ResultGrids.h"

#include <QSet>

#include <exception>
#include <set>

using namespace ResultGrids;

namespace {

const QString emptyStagingSql = QStringLiteral("delete from stock_count");
const QString stageRowSql =
    QStringLiteral("insert into Stock_Count (Location,Item_Number,Sise,Qty,Department) values "
                   "(?,?,?,?,?)");
const QString mergeIntoStockTakeSql =
    QStringLiteral("Insert into Stock_take (Location,Item_Number,Sise,Qty,Department) select "
                   "Location,Item_Number,Sise,sum(Qty),Department from stock_count group by "
                   "Location,Item_Number,Sise,Department");
// Each staged bay with the number of Stock_take rows the merge makes of its rows.
const QString stagedBaysSql = QStringLiteral(
    "select Location, count(*) as merged_rows from (select distinct Location,Item_Number,Sise,"
    "Department from stock_count) group by Location order by Location");

constexpr int departmentDigits = 4;
// Rows staged by one statement: a few round trips for thousands of rows, and each statement's
// parameters well inside what the server takes in one message.
constexpr int rowsPerStagingStatement = 100;

// One statement that stages `rows` rows. Its parameters take the columns' own types, so that each
// value is converted as the single-row insert converts it.
QString stagingBlockSql(int rows)
{
    QStringList parameters;
    QStringList inserts;
    for (int row = 0; row < rows; ++row) {
        parameters << QStringLiteral("l%1 type of column Stock_Count.Location = ?, i%1 type of "
                                     "column Stock_Count.Item_Number = ?, s%1 type of column "
                                     "Stock_Count.Sise = ?, q%1 type of column Stock_Count.Qty = "
                                     "?, d%1 type of column Stock_Count.Department = ?")
                          .arg(row);
        inserts << QStringLiteral("insert into Stock_Count (Location,Item_Number,Sise,Qty,"
                                  "Department) values (:l%1,:i%1,:s%1,:q%1,:d%1);")
                       .arg(row);
    }
    return QStringLiteral("execute block (%1) as begin %2 end")
        .arg(parameters.join(QStringLiteral(", ")), inserts.join(u' '));
}

// The grid shows no row numbers, so the bay and the item go with the row's number.
QString rowMessage(const StringGrid& ready, int row, const StockTakeError& error)
{
    return QStringLiteral("Ready row %1 (location \"%2\", item \"%3\"): %4")
        .arg(row)
        .arg(trimBlanks(ready.cell(ReadyColumn::Location, row)),
             trimBlanks(ready.cell(ReadyColumn::ItemCode, row)), error.message());
}

// Numbers go in as numbers, so leading zeros are lost: bay 00012 is stored as 12.
SqlParams stagingParams(const StringGrid& ready, int row)
{
    try {
        const QString itemNumber = trimBlanks(ready.cell(ReadyColumn::ItemCode, row));
        return {qint64(stockTakeLocation(ready.cell(ReadyColumn::Location, row))),
                toInt64(itemNumber), trimBlanks(ready.cell(ReadyColumn::Size, row)),
                qint64(toInt32(trimBlanks(ready.cell(ReadyColumn::Quantity, row)))),
                qint64(toInt32(itemNumber.left(departmentDigits)))};
    } catch (const ConversionError& error) {
        throw ConversionError(rowMessage(ready, row, error));
    }
}

void stageRow(TDM1& dm, const StringGrid& ready, int row)
{
    try {
        dm.IBSQL1.execute(stageRowSql, stagingParams(ready, row));
    } catch (const DatabaseConnectionLost&) {
        throw; // not the row's fault: any row would have failed
    } catch (const DatabaseLockConflict&) {
        throw; // another station's, not the row's
    } catch (const DatabaseError& error) {
        throw DatabaseError(rowMessage(ready, row, error));
    }
}

// A refused statement is undone as a whole; its rows staged one at a time then name the row that
// the database refuses.
void stageRows(TDM1& dm, const StringGrid& ready, const QList<int>& rows)
{
    static const QString fullBlockSql = stagingBlockSql(rowsPerStagingStatement);
    SqlParams params;
    for (const int row : rows) {
        const SqlParams rowParams = stagingParams(ready, row);
        params.insert(params.end(), rowParams.begin(), rowParams.end());
    }
    try {
        dm.IBSQL1.execute(rows.size() == rowsPerStagingStatement ? fullBlockSql
                                                                 : stagingBlockSql(rows.size()),
                          params);
    } catch (const DatabaseConnectionLost&) {
        throw;
    } catch (const DatabaseLockConflict&) {
        throw;
    } catch (const DatabaseError&) {
        for (const int row : rows)
            stageRow(dm, ready, row);
        throw;
    }
}

// Rows 1 to row count - 2 (neither the heading row nor the grid's last row, the Total row or the
// blank row), without Total rows.
QList<int> sourceRows(const StringGrid& ready)
{
    QList<int> rows;
    for (int row = 1; row <= ready.rowCountValue() - 2; ++row) {
        if (!isTotalRow(ready, row))
            rows << row;
    }
    return rows;
}

// Returns how many rows were staged.
int stageReadyRows(TDM1& dm, const StringGrid& ready)
{
    dm.IBSQL1.execute(emptyStagingSql);
    const QList<int> rows = sourceRows(ready);
    for (qsizetype first = 0; first < rows.size(); first += rowsPerStagingStatement)
        stageRows(dm, ready, rows.mid(first, rowsPerStagingStatement));
    return int(rows.size());
}

// The bays of the staged rows, and the Stock_take rows that merging them makes.
UploadedRows stagedBays(TDM1& dm)
{
    UploadedRows bays;
    IBQuery& query = dm.UploadQuery;
    for (query.open(stagedBaysSql); !query.eof(); query.next()) {
        bays.locations << query.fieldAsString(QStringLiteral("Location"));
        bays.merged += int(query.fieldAsInteger(QStringLiteral("merged_rows")));
    }
    query.close();
    return bays;
}

// The rows whose bays are asked again: those that passed a bay check. A row rechecked from "Bay
// Already Scanned" was added to a counted bay on purpose.
QList<int> rowsWithCheckedBays(const StringGrid& ready)
{
    QList<int> rows = sourceRows(ready);
    rows.removeIf([&ready](int row) { return readyRowOrigin(ready, row).bayCheckWaived; });
    return rows;
}

QList<int> rowsOfRecountedBays(TDM1& dm, const StringGrid& ready)
{
    const QList<int> checked = rowsWithCheckedBays(ready);
    QSet<QString> bays;
    for (const int row : checked)
        bays.insert(ready.cell(ReadyColumn::Location, row));
    const QSet<QString> counted = dm.baysCountedInUpload(bays);
    QList<int> recounted;
    for (const int row : checked) {
        if (counted.contains(ready.cell(ReadyColumn::Location, row)))
            recounted << row;
    }
    return recounted;
}

// Everything up to the commit. The transaction holds the stock-take tables from its start, so no
// other station's upload commits between the question about the bays and the commit.
UploadedRows stageAndMerge(TDM1& dm, const StringGrid& ready, const TakeBackRows& takeBack)
{
    const QList<int> recounted = rowsOfRecountedBays(dm, ready);
    if (!recounted.isEmpty())
        takeBack(recounted);
    const int staged = stageReadyRows(dm, ready);
    dm.IBSQL1.execute(mergeIntoStockTakeSql);
    UploadedRows uploaded = stagedBays(dm);
    uploaded.staged = staged;
    dm.IBSQL1.execute(emptyStagingSql);
    return uploaded;
}

// The upload's transaction holds nothing but the upload: all of it goes.
void rollBack(IBTransaction& transaction)
{
    if (!transaction.inTransaction())
        return;
    try {
        transaction.rollback();
    } catch (const StockTakeError&) {
        // A connection that cannot roll back has lost the transaction on the server too.
    }
}

} // namespace

UploadedRows uploadReadyRows(TDM1& dm, const StringGrid& ready, QStringList& slUploadedLocations,
                             const TakeBackRows& takeBack, const BeforeCommit& beforeCommit)
{
    IBTransaction& transaction = dm.UploadTransaction;
    UploadedRows uploaded;
    try {
        transaction.startTransaction();
        uploaded = stageAndMerge(dm, ready, takeBack);
        if (beforeCommit)
            beforeCommit(dm.uploadTransactionNumber(), uploaded);
        transaction.commit();
    } catch (const DatabaseLockConflict& conflict) {
        rollBack(transaction);
        throw DatabaseLockConflict(
            QStringLiteral("Another station's upload holds the stock-take table. This upload "
                           "waited %1 seconds for it and saved nothing; the ready rows are kept. "
                           "Press Upload again. (%2)")
                .arg(IBTransaction::uploadWaitSeconds)
                .arg(conflict.message()));
    } catch (...) {
        rollBack(transaction);
        throw;
    }
    slUploadedLocations += uploaded.locations;
    return uploaded;
}

QStringList readyRowBays(const StringGrid& ready)
{
    std::set<qint32> bays;
    for (const int row : sourceRows(ready)) {
        try {
            bays.insert(stockTakeLocation(ready.cell(ReadyColumn::Location, row)));
        } catch (const ConversionError&) {
            // Such a row stops an upload before anything is sent: it has no bay of one.
        }
    }
    QStringList locations;
    for (const qint32 bay : bays)
        locations << QString::number(bay);
    return locations;
}

UploadReports tryPrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                                   const BayReportSettings& settings)
{
    UploadReports reports;
    try {
        PrintUploadedBays(dm, slUploadedLocations, settings, reports.printed);
    } catch (const std::exception& error) {
        reports.failure = QString::fromUtf8(error.what());
    }
    slUploadedLocations.clear();
    return reports;
}
