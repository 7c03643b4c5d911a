/*
 * Looks up the counted rows of a bay and sends the finished report text to the printer. Both
 * printing entry points first ask for the stored spellings of the bays, then open one report
 * statement for a bay's spellings, read its fields and pass the lines to printReport. Everything
 * runs on the data module's shared IBQuery1, so a result must be read out before the next
 * statement is opened. A bay without matching rows prints nothing and is reported as false.
 */
#include "upload/BayReportPrinting.h"

#include "data/CountedBays.h"
#include "data/DataModule.h"
#include "platform/DateTimeText.h"
#include "platform/Errors.h"
#include "platform/PrinterDevice.h"
#include "platform/SupportLog.h"
#include "platform/TextRules.h"
#include "upload/BayReport.h"

namespace {

// A bay's rows are those whose location is the bay by the upload's rule, in whatever spelling
// they were stored ("12", "012"): the statements name each stored spelling, "%1" standing for
// their list. A bay with rows in no spelling has nothing to report. Locations go in as
// parameters cast to a wide text, so a longer text simply matches nothing.
const QString uploadTotalsSql =
    QStringLiteral("Select sum(a.qty) as qty from Stock_take a where a.location in (%1) having "
                   "count(*) > 0");
// The inner join drops counted rows whose item number is not in Item, so they add to neither the
// quantity nor the value. The upload totals statement above has no join and does count them.
const QString bayTotalsSql = QStringLiteral(
    "Select sum(a.qty) as qty,sum(b.Current_Sell_Price * a.qty) as current_sell_price from "
    "Stock_take a inner join Item b on a.item_number = b.item_number where a.location in (%1) "
    "having count(*) > 0");
// Counts of the same item and size are merged: two rows with quantities 3 and 4 become one line of
// 7. Only the item number is ordered, so the sizes within an item come in no fixed order.
const QString itemLinesSql = QStringLiteral(
    "Select a.Item_number,a.sise,sum(a.qty) as qty,b.item_description,b.Current_Sell_Price from "
    "Stock_take a inner join Item b on a.item_number = b.item_number where a.location in (%1) "
    "group by a.Item_number,a.sise,b.item_description,b.Current_Sell_Price order by "
    "a.Item_number");

// Opens the report statement on the rows of a bay stored in these spellings; false when it has
// none.
bool openForBay(IBQuery& query, const QString& sql, const QStringList& spellings)
{
    // An empty list would leave "in ()", which is not valid SQL, so the statement is not opened at
    // all.
    if (spellings.isEmpty())
        return false;
    QStringList placeholders;
    SqlParams params;
    for (const QString& spelling : spellings) {
        // Placeholders and parameters grow together, one per spelling and in the same order. The
        // spellings "12" and "012" give two casts joined by a comma, and only those casts enter
        // the SQL text.
        placeholders << QStringLiteral("cast(? as varchar(8191))");
        params.push_back(spelling);
    }
    query.open(sql.arg(placeholders.join(u',')), params);
    // A sum without "group by" yields one row even when nothing matches. The "having" clause of
    // the two totals statements removes that row, so an unknown bay is told apart from one whose
    // quantity is 0.
    return query.found();
}

BayReportHeader headerFor(const QString& location, const BayReportSettings& settings)
{
    const RegionalSeparators& format = settings.format;
    // The clock is read for each report, so the reports of one upload can show different times.
    return {location,
            formatScanDateTime(settings.clock(), format.dateSeparator, format.timeSeparator),
            settings.scannedBy};
}

QList<BayItemLine> readItemLines(TDM1& dm, const QStringList& spellings)
{
    QList<BayItemLine> items;
    IBQuery& query = dm.IBQuery1;
    if (!openForBay(query, itemLinesSql, spellings))
        return items;
    // Opening already leaves the query on its first row, so next() comes after a row has been
    // read; calling it earlier would lose the first item.
    for (; !query.eof(); query.next()) {
        items.append({query.fieldAsString(QStringLiteral("Item_number")),
                      query.fieldAsString(QStringLiteral("item_description")),
                      query.fieldAsString(QStringLiteral("sise")),
                      query.fieldAsInteger(QStringLiteral("qty")),
                      query.fieldAsCurrency(QStringLiteral("Current_Sell_Price"))});
    }
    return items;
}

bool printUploadTotals(TDM1& dm, const QString& location, const QStringList& spellings,
                       const BayReportSettings& settings)
{
    if (!openForBay(dm.IBQuery1, uploadTotalsSql, spellings))
        return false;
    const QString quantity = dm.IBQuery1.fieldAsString(QStringLiteral("qty"));
    printReport(settings.printerDevice,
                uploadTotalsReport(headerFor(location, settings), quantity));
    return true;
}

bool printUploadItems(TDM1& dm, const QString& location, const QStringList& spellings,
                      const BayReportSettings& settings)
{
    const QList<BayItemLine> items = readItemLines(dm, spellings);
    if (items.isEmpty())
        return false;
    printReport(settings.printerDevice, uploadItemReport(headerFor(location, settings), items,
                                                         settings.format.decimalSeparator));
    return true;
}

// A typed bay is named by its number: " 101" and "0101" print as bay 101.
bool printBayTotal(TDM1& dm, qint32 bay, const QStringList& spellings,
                   const BayReportSettings& settings)
{
    if (!openForBay(dm.IBQuery1, bayTotalsSql, spellings))
        return false;
    const QString quantity = dm.IBQuery1.fieldAsString(QStringLiteral("qty"));
    // Both sums are made by the database, so the 32-bit quantity limit that the item reports keep
    // is not applied to this report.
    const Currency value = dm.IBQuery1.fieldAsCurrency(QStringLiteral("current_sell_price"));
    printReport(settings.printerDevice,
                bayTotalReport(headerFor(QString::number(bay), settings), quantity, value,
                               settings.format.decimalSeparator));
    return true;
}

bool printBayItems(TDM1& dm, qint32 bay, const QStringList& spellings,
                   const BayReportSettings& settings)
{
    const QList<BayItemLine> items = readItemLines(dm, spellings);
    if (items.isEmpty())
        return false;
    printReport(settings.printerDevice, bayItemReport(headerFor(QString::number(bay), settings),
                                                      items, settings.format.decimalSeparator));
    return true;
}

} // namespace

qint32 locationNumber(const QString& location)
{
    try {
        // Only the message is replaced, so that the operator sees which location was refused; the
        // exception type stays the same for callers.
        return stockTakeLocation(location);
    } catch (const ConversionError&) {
        throw ConversionError(QStringLiteral("'%1' is not a valid location number").arg(location));
    }
}

void PrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                       const BayReportSettings& settings, int& reportsPrinted)
{
    // This rewrites the caller's list, which afterwards holds the sorted locations without leading
    // zeros, and those are the names the reports show.
    normaliseUploadedLocations(slUploadedLocations);
    if (slUploadedLocations.isEmpty())
        return;
    // Read once for the whole upload, and before the loop, because the reports reuse the same
    // query object.
    const QHash<qint32, QStringList> spellings = storedSpellingsByBay(dm.IBQuery1);
    for (const QString& location : std::as_const(slUploadedLocations)) {
        // A bay that is not in the map gives an empty list, which the print functions turn into
        // false. A location that is not a number throws here and ends the loop, leaving the later
        // bays unprinted.
        const QStringList bayRows = spellings.value(locationNumber(location));
        const bool printed = settings.printTotalsDefault
                                 ? printUploadTotals(dm, location, bayRows, settings)
                                 : printUploadItems(dm, location, bayRows, settings);
        // Raised after each report rather than at the end, so the caller still has the right count
        // when a later bay throws. The count is added to the caller's value and not reset here.
        if (printed)
            ++reportsPrinted;
    }
}

bool printBay(TDM1& dm, qint32 bay, bool allItems, const BayReportSettings& settings)
{
    // The report is named with the answer that chose it.
    const QString request = QStringLiteral("Print Bay: bay %1, %2")
                                .arg(bay)
                                .arg(allItems ? QStringLiteral("bay item report (All)")
                                              : QStringLiteral("bay total report (No)"));
    try {
        const QStringList spellings = storedSpellingsByBay(dm.IBQuery1).value(bay);
        const bool printed = allItems ? printBayItems(dm, bay, spellings, settings)
                                      : printBayTotal(dm, bay, spellings, settings);
        logSupportEvent(request + (printed ? QStringLiteral(": printed")
                                           : QStringLiteral(": nothing to print, the bay has no "
                                                            "rows")));
        return printed;
    } catch (const StockTakeError& failure) {
        // The failure is logged here because the request text is known here, then passed on for
        // the caller to handle.
        logSupportEvent(request + QStringLiteral(": not printed: ") + failure.message());
        throw;
    }
}
