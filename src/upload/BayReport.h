#pragma once

#include "platform/Currency.h"

#include <QList>
#include <QString>
#include <QStringList>

// The text of the printed bay reports, line by line, without the database or the printer.

// What a report's header shows.
struct BayReportHeader
{
    // The location as it was looked up: an uploaded bay, or the text typed for Print Bay.
    QString location;
    // The date and time of printing, already formatted.
    QString printedAt;
    // The scanner user, as typed; only the reports of an upload show it.
    QString scannedBy;
};

// One row of a bay's item query: an item and size with its summed quantity.
struct BayItemLine
{
    QString itemNumber;
    QString description;
    QString size;
    qint64 quantity = 0;
    Currency sellPrice;
};

// The value's first `width` characters, filled with blanks on the left up to `width`.
QString cutField(const QString& value, int width);

// After an upload with the totals setting on: the bay's summed quantity, as the query gave it.
QStringList uploadTotalsReport(const BayReportHeader& header, const QString& quantity);

// After an upload with the totals setting off: one 49-character line per item, then the totals.
QStringList uploadItemReport(const BayReportHeader& header, const QList<BayItemLine>& items,
                             QChar decimalSeparator);

// Print Bay, totals only: the bay's summed quantity and value, as the query gave them.
QStringList bayTotalReport(const BayReportHeader& header, const QString& quantity, Currency value,
                           QChar decimalSeparator);

// Print Bay, all items: one 28-character line per item, then the totals.
QStringList bayItemReport(const BayReportHeader& header, const QList<BayItemLine>& items,
                          QChar decimalSeparator);

// Puts the uploaded locations in printing order, rewriting the entries in place: each is padded
// with zeros on the left to six characters, the list is sorted as text without regard to case in
// the user's locale (so bays of up to six digits come out in numeric order), and every leading
// zero is taken off again. A bay made only of zeros stays "0".
void normaliseUploadedLocations(QStringList& locations);
