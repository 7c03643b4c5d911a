#include "upload/StockTakeUpload.h"

#include "data/DataModule.h"
#include "platform/Errors.h"
#include "platform/Integers.h"
#include "platform/TextRules.h"
#include "scan/ResultGrids.h"

#include <exception>

using namespace ResultGrids;

namespace {

const QString setSavepointSql = QStringLiteral("SAVEPOINT stock_take_upload");
const QString undoToSavepointSql = QStringLiteral("ROLLBACK TO SAVEPOINT stock_take_upload");
const QString releaseSavepointSql = QStringLiteral("RELEASE SAVEPOINT stock_take_upload");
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
    } catch (const DatabaseError& error) {
        throw DatabaseError(rowMessage(ready, row, error));
    }
}

// Neither the heading row nor the grid's last row (the Total row or the blank row) is uploaded.
void stageReadyRows(TDM1& dm, const StringGrid& ready)
{
    for (int row = 1; row <= ready.rowCountValue() - 2; ++row) {
        if (!isTotalRow(ready, row))
            stageRow(dm, ready, row);
    }
}

QStringList stagedLocations(TDM1& dm)
{
    QStringList locations;
    IBQuery& query = dm.IBQuery1;
    query.open(uploadedLocationsSql);
    for (; !query.eof(); query.next())
        locations << query.fieldAsString(QStringLiteral("Location"));
    query.close();
    return locations;
}

QStringList stageAndMerge(TDM1& dm, const StringGrid& ready)
{
    dm.IBSQL1.execute(emptyStagingSql);
    stageReadyRows(dm, ready);
    dm.IBSQL1.execute(mergeIntoStockTakeSql);
    const QStringList locations = stagedLocations(dm);
    dm.IBSQL1.execute(emptyStagingSql);
    dm.IBSQL1.execute(releaseSavepointSql);
    return locations;
}

// The whole transaction goes. It holds no other work of the program, since every upload commits
// its own.
void rollBackTransaction(TDM1& dm)
{
    try {
        dm.IBTransaction1.rollback();
    } catch (const StockTakeError&) {
        // A connection that cannot roll back has lost the transaction on the server too.
    }
}

// A failed upload must leave nothing that a later commit would keep.
void undoUpload(TDM1& dm)
{
    dm.IBQuery1.close();
    try {
        dm.IBSQL1.execute(undoToSavepointSql);
    } catch (const StockTakeError&) {
        rollBackTransaction(dm);
    }
}

// A commit that fails leaves the transaction active with the upload in it: rolled back, so that
// no later commit saves rows the operator was told were not uploaded.
void commitUpload(TDM1& dm)
{
    try {
        dm.IBTransaction1.commit();
    } catch (const StockTakeError&) {
        rollBackTransaction(dm);
        throw;
    }
}

} // namespace

void uploadReadyRows(TDM1& dm, const StringGrid& ready, QStringList& slUploadedLocations)
{
    if (!dm.IBTransaction1.inTransaction())
        dm.IBTransaction1.startTransaction();
    dm.IBSQL1.execute(setSavepointSql);
    QStringList locations;
    try {
        locations = stageAndMerge(dm, ready);
    } catch (...) {
        undoUpload(dm);
        throw;
    }
    commitUpload(dm);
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
