#include "upload/BayReportPrinting.h"

#include "data/DataModule.h"
#include "platform/DateTimeText.h"
#include "platform/Errors.h"
#include "platform/PrinterDevice.h"
#include "platform/TextRules.h"
#include "upload/BayReport.h"

namespace {

// Locations go in as parameters cast to a wide text, so a longer text simply matches nothing.
const QString uploadTotalsSql = QStringLiteral(
    "Select a.location,sum(a.qty) as qty from Stock_take a where a.location = cast(? as "
    "varchar(8191)) group by a.location order by a.location");
const QString bayTotalsSql = QStringLiteral(
    "Select a.location,sum(a.qty) as qty,sum(b.Current_Sell_Price * a.qty) as current_sell_price "
    "from Stock_take a inner join Item b on a.item_number = b.item_number where a.location = "
    "cast(? as varchar(8191)) group by a.location");
const QString itemLinesSql = QStringLiteral(
    "Select a.Item_number,a.location,a.sise,sum(a.qty) as qty,b.item_description,"
    "b.Current_Sell_Price from Stock_take a inner join Item b on a.item_number = b.item_number "
    "where a.location = cast(? as varchar(8191)) group by a.Item_number,a.location,a.sise,"
    "b.item_description,b.Current_Sell_Price order by a.location,a.Item_number");

BayReportHeader headerFor(const QString& location, const BayReportSettings& settings)
{
    const RegionalSeparators& format = settings.format;
    return {location,
            formatScanDateTime(settings.clock(), format.dateSeparator, format.timeSeparator),
            settings.scannedBy};
}

QList<BayItemLine> readItemLines(TDM1& dm, qint64 location)
{
    QList<BayItemLine> items;
    IBQuery& query = dm.IBQuery1;
    query.open(itemLinesSql, {location});
    for (; !query.eof(); query.next()) {
        items.append({query.fieldAsString(QStringLiteral("Item_number")),
                      query.fieldAsString(QStringLiteral("item_description")),
                      query.fieldAsString(QStringLiteral("sise")),
                      query.fieldAsInteger(QStringLiteral("qty")),
                      query.fieldAsCurrency(QStringLiteral("Current_Sell_Price"))});
    }
    return items;
}

void printUploadTotals(TDM1& dm, const QString& location, const BayReportSettings& settings)
{
    dm.IBQuery1.open(uploadTotalsSql, {location});
    if (!dm.IBQuery1.found())
        return;
    const QString quantity = dm.IBQuery1.fieldAsString(QStringLiteral("qty"));
    printReport(settings.printerDevice,
                uploadTotalsReport(headerFor(location, settings), quantity));
}

void printUploadItems(TDM1& dm, const QString& location, const BayReportSettings& settings)
{
    const QList<BayItemLine> items = readItemLines(dm, locationNumber(location));
    if (items.isEmpty())
        return;
    printReport(settings.printerDevice, uploadItemReport(headerFor(location, settings), items,
                                                         settings.format.decimalSeparator));
}

// The bay is compared as the decimal text of its number, so " 101" and "0101" find bay 101 here
// as they do in the item query.
bool printBayTotal(TDM1& dm, qint64 location, const BayReportSettings& settings)
{
    const QString bay = QString::number(location);
    dm.IBQuery1.open(bayTotalsSql, {bay});
    if (!dm.IBQuery1.found())
        return false;
    const QString quantity = dm.IBQuery1.fieldAsString(QStringLiteral("qty"));
    const Currency value = dm.IBQuery1.fieldAsCurrency(QStringLiteral("current_sell_price"));
    printReport(settings.printerDevice, bayTotalReport(headerFor(bay, settings), quantity, value,
                                                       settings.format.decimalSeparator));
    return true;
}

bool printBayItems(TDM1& dm, qint64 location, const BayReportSettings& settings)
{
    const QList<BayItemLine> items = readItemLines(dm, location);
    if (items.isEmpty())
        return false;
    printReport(settings.printerDevice,
                bayItemReport(headerFor(QString::number(location), settings), items,
                              settings.format.decimalSeparator));
    return true;
}

} // namespace

qint64 locationNumber(const QString& location)
{
    try {
        return toSignedDecimal64(trimBlanks(location));
    } catch (const ConversionError&) {
        throw ConversionError(QStringLiteral("'%1' is not a valid location number").arg(location));
    }
}

void PrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                       const BayReportSettings& settings)
{
    normaliseUploadedLocations(slUploadedLocations);
    for (const QString& location : std::as_const(slUploadedLocations)) {
        if (settings.printTotalsDefault)
            printUploadTotals(dm, location, settings);
        else
            printUploadItems(dm, location, settings);
    }
}

bool printBay(TDM1& dm, qint64 location, bool allItems, const BayReportSettings& settings)
{
    return allItems ? printBayItems(dm, location, settings) : printBayTotal(dm, location, settings);
}
