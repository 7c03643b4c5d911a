/*
 * Builds the bay reports as lists of text lines and puts uploaded locations in printing order.
 * Each report function joins a header, a middle part and a signature line. The two item reports
 * add up their own totals from the rows they are given, while the two totals reports print figures
 * handed to them. Nothing is kept between calls, so the functions can be called in any order.
 */
#include "upload/BayReport.h"

#include "platform/Errors.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <functional>

namespace {

const QString ruleLine = QStringLiteral("---------------------------------------");
const QString signatureLine = QStringLiteral("Signed : _______________________________");
// Column widths in characters. With one blank between columns an upload line takes
// 9+1+20+1+3+1+5+1+8 = 49, and a bay line, which has no description, 28. The column headings are
// fixed texts further down and do not follow a change made here.
constexpr int itemNumberWidth = 9;
constexpr int descriptionWidth = 20;
constexpr int sizeWidth = 3;
constexpr int quantityWidth = 5;
constexpr int moneyWidth = 8;
constexpr int sortedLocationWidth = 6;

using ItemLineLayout = std::function<QString(const BayItemLine&, QChar)>;

QStringList blankLines(int count)
{
    return QStringList(count, QString());
}

QString quantityField(qint64 quantity)
{
    return cutField(QString::number(quantity), quantityWidth);
}

QString moneyField(Currency amount, QChar decimalSeparator)
{
    return cutField(formatMoney(amount, decimalSeparator), moneyWidth);
}

QString uploadItemLine(const BayItemLine& item, QChar decimalSeparator)
{
    return cutField(item.itemNumber, itemNumberWidth) + u' ' +
           cutField(item.description, descriptionWidth) + u' ' + cutField(item.size, sizeWidth) +
           u' ' + quantityField(item.quantity) + u' ' +
           moneyField(item.sellPrice, decimalSeparator);
}

QString bayItemLine(const BayItemLine& item, QChar decimalSeparator)
{
    return cutField(item.itemNumber, itemNumberWidth) + u' ' + cutField(item.size, sizeWidth) +
           u' ' + quantityField(item.quantity) + u' ' +
           moneyField(item.sellPrice, decimalSeparator);
}

struct ItemTotals
{
    qint32 quantity = 0;
    Currency value;
};

// The total quantity is a 32-bit count as the POS keeps it; a total past that range is refused
// rather than printed wrapped round.
qint32 addQuantity(qint32 total, qint64 quantity)
{
    qint32 sum = 0;
    // The range test must come first: it makes the cast to 32 bits lossless. A row of 3000000000
    // is refused by it, while a total of 2147483647 plus a row of 1 passes it and is refused by
    // the overflow check.
    if (quantity < INT32_MIN || quantity > INT32_MAX || qAddOverflow(total, qint32(quantity), &sum))
        throw StockTakeError(QStringLiteral("Bay quantity total out of range"));
    return sum;
}

// Exact in ten-thousandths: no rounding until the total is printed.
ItemTotals totalsOf(const QList<BayItemLine>& items)
{
    ItemTotals totals;
    for (const BayItemLine& item : items) {
        // This call throws for a quantity outside 32 bits, so the cast in the multiplication below
        // cannot change the value. Keep the two in this order.
        totals.quantity = addQuantity(totals.quantity, item.quantity);
        totals.value += item.sellPrice * qint32(item.quantity);
    }
    return totals;
}

// The quantity comes as text because bayTotalReport passes on the query's own text, while the item
// reports pass a computed sum. Neither figure is cut to a column width here.
QStringList closingLines(const QString& totalQuantity, Currency totalValue, QChar decimalSeparator)
{
    return QStringList{QStringLiteral("Location Total : ") + totalQuantity,
                       QStringLiteral("Total Value    :") +
                           formatMoney(totalValue, decimalSeparator)};
}

// Shared body of both item reports, which differ only in the layout passed in. If the quantity
// total is refused, the exception leaves before any lines are returned, so no partial report
// reaches the caller.
QStringList itemLinesAndTotals(const QList<BayItemLine>& items, const ItemLineLayout& layout,
                               QChar decimalSeparator)
{
    QStringList lines;
    for (const BayItemLine& item : items)
        lines << layout(item, decimalSeparator);
    const ItemTotals totals = totalsOf(items);
    lines << ruleLine;
    lines << closingLines(QString::number(totals.quantity), totals.value, decimalSeparator);
    lines << blankLines(2) << signatureLine << blankLines(2);
    return lines;
}

QStringList printBayHeader(const QString& title, const BayReportHeader& header)
{
    return QStringList{title} + blankLines(3) +
           QStringList{QStringLiteral("Location   :") + header.location,
                       QStringLiteral("Date       :") + header.printedAt, QString()};
}

QString withoutLeadingZeros(const QString& location)
{
    // Counts the zeros at the front: "000120" gives 3 and returns "120". An empty text gives 0 and
    // stays empty.
    qsizetype zeros = 0;
    while (zeros < location.size() && location.at(zeros) == u'0')
        ++zeros;
    // A bay made only of zeros is bay 0, not a bay without a name.
    if (zeros > 0 && zeros == location.size())
        return QStringLiteral("0");
    return location.mid(zeros);
}

} // namespace

QString cutField(const QString& value, int width)
{
    // Cutting comes first because rightJustified leaves a longer text at its full length. At width
    // 3, "ABCDEF" gives "ABC" and "7" gives two blanks and "7".
    return value.left(width).rightJustified(width, u' ');
}

QStringList uploadTotalsReport(const BayReportHeader& header, const QString& quantity)
{
    return blankLines(4) +
           QStringList{QStringLiteral("Location      :") + header.location,
                       QStringLiteral("Location Total:") + cutField(quantity, quantityWidth),
                       QStringLiteral("Date          :") + header.printedAt,
                       QStringLiteral("Scanned by    :") + header.scannedBy,
                       QString(),
                       ruleLine} +
           blankLines(2) + QStringList{signatureLine} + blankLines(2);
}

QStringList uploadItemReport(const BayReportHeader& header, const QList<BayItemLine>& items,
                             QChar decimalSeparator)
{
    return blankLines(4) +
           QStringList{QStringLiteral("Location   :") + header.location,
                       QStringLiteral("Date       :") + header.printedAt,
                       QStringLiteral("Scanned by :") + header.scannedBy,
                       QString(),
                       QStringLiteral("Item Numb Description         Sze Qty   Sell"),
                       ruleLine} +
           itemLinesAndTotals(items, uploadItemLine, decimalSeparator);
}

QStringList bayTotalReport(const BayReportHeader& header, const QString& quantity, Currency value,
                           QChar decimalSeparator)
{
    return printBayHeader(QStringLiteral("Stock Take Bay Total Report"), header) +
           closingLines(quantity, value, decimalSeparator) + blankLines(3) +
           QStringList{signatureLine} + blankLines(2);
}

QStringList bayItemReport(const BayReportHeader& header, const QList<BayItemLine>& items,
                          QChar decimalSeparator)
{
    return printBayHeader(QStringLiteral("Stock Take Bay Item Report"), header) +
           QStringList{QStringLiteral("Item Num  Sze   Qty     Sell"), ruleLine} +
           itemLinesAndTotals(items, bayItemLine, decimalSeparator);
}

void normaliseUploadedLocations(QStringList& locations)
{
    // Unpadded, "12" would sort before "7" as text; padded, "000007" comes before "000012". An
    // entry already longer than six characters is left as it is.
    for (QString& location : locations)
        location = location.rightJustified(sortedLocationWidth, u'0');
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(locations.begin(), locations.end(),
              [&collator](const QString& left, const QString& right) {
                  return collator.compare(left, right) < 0;
              });
    // Entries are not merged: "12" and "012" both end as "12" and stay two entries in the list.
    for (QString& location : locations)
        location = withoutLeadingZeros(location);
}
