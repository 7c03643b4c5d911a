#pragma once

#include "platform/RegionalSeparators.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TDM1;

// What the bay reports take from outside the database.
struct BayReportSettings
{
    // Printer_COM: the printer device or file.
    QString printerDevice;
    // The scanner user box's text, as typed; printed on the reports of an upload.
    QString scannedBy;
    // PrintTotalsDefault: an upload prints totals only instead of item by item.
    bool printTotalsDefault = false;
    // How money, dates and times read on the reports.
    RegionalSeparators format = RegionalSeparators::system();
    // The moment a report is printed; read afresh for each report.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

// Prints one report per uploaded location, in printing order (normaliseUploadedLocations, which
// rewrites the list in place): the upload totals report or the upload item report, each of the
// bay's rows in every spelling its location was stored in. A location without rows is passed
// over. The first failure (a query, the printer) ends the printing and is
// raised; the remaining locations are not printed. Queries run on dm.IBQuery1 in its transaction,
// so they see an upload that is not committed yet. Each report that comes out adds one to
// reportsPrinted, which thus tells after a failure how many did.
void PrintUploadedBays(TDM1& dm, QStringList& slUploadedLocations,
                       const BayReportSettings& settings, int& reportsPrinted);

// Print Bay for one bay (the typed text as locationNumber converts it): the bay item report when
// allItems, else the bay total report. Both report kinds take the bay's rows in every spelling
// its location was stored in and show its number. Returns false, having printed nothing, when the
// bay has no rows to report. Tells the support log the bay, the report and how it went.
bool printBay(TDM1& dm, qint32 bay, bool allItems, const BayReportSettings& settings);

// The bay number of a location, by the rule the upload stores bays by (stockTakeLocation).
// Raises ConversionError "'<location>' is not a valid location number" otherwise.
qint32 locationNumber(const QString& location);
