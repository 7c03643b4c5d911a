#include "upload/StockTakeUpload.h"

#include "data/DataModule.h"
#include "platform/Errors.h"
#include "platform/Integers.h"
#include "platform/TextRules.h"
#include "scan/ResultGrids.h"

#include <QSet>

#include <exception>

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
const QString uploadedLocationsSql =
    QStringLiteral("select distinct location from stock_count order by location");

constexpr int departmentDigits = 4;

// Numbers go in as numbers, so leading zeros are lost: bay 00012 is stored as 12.
SqlParams stagingParams(const StringGrid& ready, int row)
{
    const QString itemNumber = trimBlanks(ready.cell(ReadyColumn::ItemCode, row));
    return {qint64(stockTakeLocation(ready.cell(ReadyColumn::Location, row))), toInt64(itemNumber),
            trimBlanks(ready.cell(ReadyColumn::Size, row)),
            qint64(toInt32(trimBlanks(ready.cell(ReadyColumn::Quantity, row)))),
            qint64(toInt32(itemNumber.left(departmentDigits)))};
}

// The grid shows no row numbers, so the bay and the item go with the row's number.
QString rowMessage(const StringGrid& ready, int row, const StockTakeError& error)
{
    return QStringLiteral("Ready row %1 (location \"%2\", item \"%3\"): %4")
        .arg(row)
        .arg(trimBlanks(ready.cell(ReadyColumn::Location, row)),
             trimBlanks(ready.cell(ReadyColumn::ItemCode, row)), error.message());
}

void stageRow(TDM1& dm, const StringGrid& ready, int row)
{
    try {
        dm.IBSQL1.execute(stageRowSql, stagingParams(ready, row));
    } catch (const ConversionError& error) {
        throw ConversionError(rowMessage(ready, row, error));
    } catch (const DatabaseConnectionLost&) {
        throw; // not the row's fault: any row would have failed
    } catch (const DatabaseLockConflict&) {
        throw; // another station's, not the row's
    } catch (const DatabaseError& error) {
        throw DatabaseError(rowMessage(ready, row, error));
    }
}

// Neither the heading row nor the grid's last row (the Total row or the blank row) is uploaded.
void stageReadyRows(TDM1& dm, const StringGrid& ready)
{
    dm.IBSQL1.execute(emptyStagingSql);
    for (int row = 1; row <= ready.rowCountValue() - 2; ++row) {
        if (!isTotalRow(ready, row))
            stageRow(dm, ready, row);
    }
}

QStringList stagedLocations(TDM1& dm)
{
    QStringList locations;
    IBQuery& query = dm.UploadQuery;
    query.open(uploadedLocationsSql);
    for (; !query.eof(); query.next())
        locations << query.fieldAsString(QStringLiteral("Location"));
    query.close();
    return locations;
}

// The rows whose bays are asked again: those that passed a bay check. A row rechecked from "Bay
// Already Scanned" was added to a counted bay on purpose.
QList<int> rowsWithCheckedBays(const StringGrid& ready)
{
    QList<int> rows;
    for (int row = 1; row <= ready.rowCountValue() - 2; ++row) {
        if (!isTotalRow(ready, row) && !readyRowOrigin(ready, row).bayCheckWaived)
            rows << row;
    }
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

// Everything up to the commit. The staging rows mirror the ready grid: when rows are taken back,
// they are staged again without them. The bays are asked as late as possible, so that another
// station's upload of one of them can only slip in between that question and the commit.
QStringList stageAndMerge(TDM1& dm, const StringGrid& ready, const TakeBackRows& takeBack)
{
    stageReadyRows(dm, ready);
    const QList<int> recounted = rowsOfRecountedBays(dm, ready);
    if (!recounted.isEmpty()) {
        takeBack(recounted);
        stageReadyRows(dm, ready);
    }
    dm.IBSQL1.execute(mergeIntoStockTakeSql);
    const QStringList locations = stagedLocations(dm);
    dm.IBSQL1.execute(emptyStagingSql);
    return locations;
}

// The upload's transaction holds nothing but the upload: all of it goes.
void rollBack(IBTransaction& transaction)
{
    try {
        transaction.rollback();
    } catch (const StockTakeError&) {
        // A connection that cannot roll back has lost the transaction on the server too.
    }
}

} // namespace

void uploadReadyRows(TDM1& dm, const StringGrid& ready, QStringList& slUploadedLocations,
                     const TakeBackRows& takeBack, const BeforeCommit& beforeCommit)
{
    IBTransaction& transaction = dm.UploadTransaction;
    transaction.startTransaction();
    QStringList locations;
    try {
        locations = stageAndMerge(dm, ready, takeBack);
        if (beforeCommit)
            beforeCommit(dm.uploadTransactionNumber(), locations);
        transaction.commit();
    } catch (const DatabaseLockConflict& conflict) {
        rollBack(transaction);
        throw DatabaseLockConflict(
            QStringLiteral("Another station is writing the same stock-take rows. The upload "
                           "waited %1 seconds for it and saved nothing; the ready rows are kept. "
                           "Press Upload again. (%2)")
                .arg(IBTransaction::lockTimeoutSeconds)
                .arg(conflict.message()));
    } catch (...) {
        rollBack(transaction);
        throw;
    }
    slUploadedLocations += locations;
}

std::optional<QString> tryPrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                                            const BayReportSettings& settings)
{
    std::optional<QString> failure;
    try {
        PrintUploadedBays(dm, slUploadedLocations, settings);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    slUploadedLocations.clear();
    return failure;
}
