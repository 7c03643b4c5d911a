// The printed bay reports without database or printer: cutField always gives exactly its width
// and keeps the value's first characters right-aligned; the item lines of both item reports have
// their fixed length with every field in its place; the totals are exact or the report is
// refused, never printed wrapped round; the uploaded bays come out in order.

#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "upload/BayReport.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace {

// The reports are compared with these two lines character for character, so a change to either
// line in a report needs the same change here.
const QString ruleLine = QStringLiteral("---------------------------------------");
const QString signatureLine = QStringLiteral("Signed : _______________________________");

// `field` holds `value` cut to `width` characters and right-aligned in blanks.
bool isCutField(QStringView field, const QString& value, int width)
{
    // A value shorter than the width is kept whole. At width 5, "12" needs three blanks before it,
    // while "1234567" must come out as "12345" with no padding.
    const QString kept = value.left(width);
    // The lower bound of 0 covers a field shorter than the kept text, where a negative length
    // would be invalid; the size comparison below then rejects the field.
    const QStringView padding = field.first(std::max<qsizetype>(0, field.size() - kept.size()));
    return field.size() == width && field.endsWith(kept) &&
           std::all_of(padding.begin(), padding.end(), [](QChar c) { return c == u' '; });
}

// Accepts an optional minus, whole digits without needless leading zeros, the separator and
// exactly two decimals: "0.05" and "-12.30" pass, "007.00" and ".50" do not.
bool isMoney(QStringView text, QChar separator)
{
    // The closing \z matches only at the very end, whereas $ would also accept a trailing line
    // break.
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]*)\\.[0-9]{2}\\z"));
    // Four characters is the shortest amount, "0.00", and the size test must come first because it
    // keeps the index of the separator inside the text.
    if (text.size() < 4 || text[text.size() - 3] != separator)
        return false;
    // The separator has already been checked, so replacing it with a point in a copy lets one
    // static pattern serve every separator.
    QString withPoint = text.toString();
    withPoint[text.size() - 3] = u'.';
    return pattern.match(withPoint).hasMatch();
}

// The sums are meant for comparison only while fit is true; otherwise they stop at the item that
// broke a range.
struct Totals
{
    bool fit = true; // every running total stayed in range
    qint64 quantity = 0;
    qint64 value = 0;
};

// The totals an item report must print: the quantity a 32-bit count, the value exact in
// ten-thousandths, each running total within its range.
Totals expectedTotals(const QList<BayItemLine>& items)
{
    Totals totals;
    __int128 quantity = 0;
    __int128 value = 0;
    for (const BayItemLine& item : items) {
        quantity += item.quantity;
        // Widening the price before multiplying keeps the product exact: two 64-bit factors give
        // at most 2^126 in size, which leaves room for the running total, itself held to 64 bits.
        value += __int128(item.sellPrice.tenThousandths()) * item.quantity;
        // The test runs after each item, so a later negative quantity cannot bring an overflowed
        // total back. An item's own quantity is tested too: after -5, a quantity of 2147483650
        // gives a sum of 2147483645, which fits although the item does not.
        if (item.quantity < INT32_MIN || item.quantity > INT32_MAX || quantity < INT32_MIN ||
            quantity > INT32_MAX || value < INT64_MIN || value > INT64_MAX) {
            totals.fit = false;
            break; // the report is refused; and 128 bits would not hold many more such products
        }
    }
    totals.quantity = qint64(quantity);
    totals.value = qint64(value);
    return totals;
}

// An item line: the fields of `widths` in the order of `values`, one blank between them, the
// sell price last as money.
void checkItemLine(const QString& line, const BayItemLine& item, const QList<QString>& values,
                   const QList<int>& widths, QChar separator)
{
    const QString context = fuzz::shown(line);
    // Starting from the number of fields counts the blank after each one. Widths 9, 20, 3 and 5
    // give 4 + 37, and the 8 characters of the price make 49.
    qsizetype length = widths.size();
    for (const int width : widths)
        length += width;
    FUZZ_CHECK(line.size() == length + 8, context);
    qsizetype at = 0;
    for (qsizetype index = 0; index < widths.size(); ++index) {
        // The slice stays inside the line because the length check above has already stopped the
        // run on any other size.
        FUZZ_CHECK(
            isCutField(QStringView(line).sliced(at, widths[index]), values[index], widths[index]),
            context + QStringLiteral(" field %1").arg(index));
        at += widths[index];
        FUZZ_CHECK(line[at] == u' ', context);
        ++at;
    }
    // The expected price comes from formatMoney itself, so its shape is tested separately before
    // the cut. A price of 1000000.00 has ten characters and appears in the line as "1000000.".
    const QString money = formatMoney(item.sellPrice, separator);
    FUZZ_CHECK(isMoney(money, separator), fuzz::shown(money));
    FUZZ_CHECK(isCutField(QStringView(line).sliced(at), money, 8), context);
}

void checkClosingLines(const QStringList& lines, qsizetype first, const Totals& totals,
                       QChar separator)
{
    const QString context = fuzz::shown(lines.join(u'|'));
    // The closing block is the rule, two totals and five tail lines. Checking the size first makes
    // the indexing below valid.
    FUZZ_CHECK(lines.size() == first + 8, context);
    FUZZ_CHECK(lines[first] == ruleLine, context);
    FUZZ_CHECK(lines[first + 1] == QStringLiteral("Location Total : %1").arg(totals.quantity),
               context);
    const QString valueLabel = QStringLiteral("Total Value    :");
    FUZZ_CHECK(lines[first + 2] ==
                   valueLabel + formatMoney(Currency::fromTenThousandths(totals.value), separator),
               context);
    // The comparison above uses formatMoney on its expected side and would miss a malformed
    // amount, so the printed text must also match the money pattern.
    FUZZ_CHECK(isMoney(QStringView(lines[first + 2]).sliced(valueLabel.size()), separator),
               context);
    const QStringList tail{QString(), QString(), signatureLine, QString(), QString()};
    FUZZ_CHECK(lines.mid(first + 3) == tail, context);
}

// Takes the report as a callable so that it runs inside the try block, and one set of checks
// serves both item reports. The number of head lines decides where the items start.
template <typename Report>
void checkItemReport(Report report, const QList<BayItemLine>& items, const QStringList& headLines,
                     const QList<int>& widths, bool withDescription, QChar separator)
{
    const qsizetype firstItemLine = headLines.size();
    const Totals totals = expectedTotals(items);
    QStringList lines;
    try {
        lines = report();
    } catch (const StockTakeError&) {
        // Refusal and overflow must go together: a refusal is wrong when the totals fit, and a
        // printed report is wrong when they do not. Only StockTakeError counts as a refusal; other
        // exceptions are not caught here.
        FUZZ_CHECK(!totals.fit, QStringLiteral("refused although every total fits"));
        return;
    }
    FUZZ_CHECK(totals.fit,
               QStringLiteral("printed a total past its range: ") + fuzz::shown(lines.join(u'|')));
    FUZZ_CHECK(lines.size() == firstItemLine + items.size() + 8, fuzz::shown(lines.join(u'|')));
    FUZZ_CHECK(lines.first(firstItemLine) == headLines, fuzz::shown(lines.join(u'|')));
    for (qsizetype index = 0; index < items.size(); ++index) {
        const BayItemLine& item = items[index];
        // The values must follow the order and number of the widths: four with the description,
        // three without it.
        QList<QString> values{item.itemNumber};
        if (withDescription)
            values << item.description;
        values << item.size << QString::number(item.quantity);
        checkItemLine(lines[firstItemLine + index], item, values, widths, separator);
    }
    checkClosingLines(lines, firstItemLine + items.size(), totals, separator);
}

void checkNormalisedLocations(const QStringList& locations)
{
    // Normalising works in place, so a copy is passed and the original list stays available for
    // the expected result and the message.
    QStringList normalised = locations;
    normaliseUploadedLocations(normalised);
    const QString context = fuzz::shown(locations.join(u'|')) + QStringLiteral(" became ") +
                            fuzz::shown(normalised.join(u'|'));

    // The same bays, each without its leading zeros; a bay of only zeros is bay 0.
    QStringList expected;
    for (const QString& location : locations) {
        qsizetype zeros = 0;
        while (zeros < location.size() && location[zeros] == u'0')
            ++zeros;
        // "007" becomes "7" and "0A1" becomes "A1". An empty bay has no characters left either, so
        // it becomes "0" just as "000" does.
        expected << (zeros == location.size() ? QStringLiteral("0") : location.mid(zeros));
    }
    // Sorting both copies compares the contents alone, duplicates included; the order is tested
    // separately below, and only for numeric bays.
    QStringList sortedExpected = expected;
    QStringList sortedGot = normalised;
    sortedExpected.sort();
    sortedGot.sort();
    FUZZ_CHECK(sortedGot == sortedExpected, context);

    // Bays that are numbers of up to six digits come out in numeric order.
    static const QRegularExpression upToSixDigits(QStringLiteral("^[0-9]{0,6}\\z"));
    const bool allNumbers = std::all_of(locations.begin(), locations.end(), [](const QString& l) {
        return upToSixDigits.match(l).hasMatch();
    });
    if (allNumbers) {
        // Equal neighbours are allowed because "7" and "007" both become "7". Comparing as numbers
        // puts 9 before 10, which a text sort would reverse.
        for (qsizetype index = 1; index < normalised.size(); ++index)
            FUZZ_CHECK(normalised[index - 1].toInt() <= normalised[index].toInt(), context);
    }
}

QString consumeDigits(FuzzedDataProvider& data)
{
    // The width only pads and never cuts: 7 at width 3 gives "007", while 123 at width 2 stays
    // "123". The result has one to six digits, so it always qualifies for the numeric order check.
    return QString::fromLatin1(QByteArray::number(data.ConsumeIntegralInRange<int>(0, 999999))
                                   .rightJustified(data.ConsumeIntegralInRange<int>(0, 6), '0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // Everything below is drawn from this one provider in a fixed order, so adding, removing or
    // moving a draw changes what existing inputs mean.
    FuzzedDataProvider data(bytes, size);
    static constexpr std::array<char16_t, 3> separators{u'.', u',', u'\u066B'};
    const QChar separator = data.PickValueInArray(separators);

    // Widths run from 0 to 40 while the text may take 64 bytes, so empty fields, padding and
    // cutting can all be reached.
    const int width = data.ConsumeIntegralInRange<int>(0, 40);
    const QString value = fuzz::consumeText(data, 64);
    const QString field = cutField(value, width);
    FUZZ_CHECK(isCutField(field, value, width),
               fuzz::shown(value) + QStringLiteral(" in %1: ").arg(width) + fuzz::shown(field));

    const BayReportHeader header{fuzz::consumeText(data, 16), fuzz::consumeText(data, 24),
                                 fuzz::consumeText(data, 16)};
    // An empty list is a case of its own: the report must still have its head and closing lines,
    // with both totals zero.
    QList<BayItemLine> items(data.ConsumeIntegralInRange<int>(0, 6));
    for (BayItemLine& item : items) {
        // The limits of 14, 30 and 5 bytes exceed the printed widths of 9, 20 and 3, so over-long
        // fields occur as well as short ones.
        item.itemNumber = fuzz::consumeText(data, 14);
        item.description = fuzz::consumeText(data, 30);
        item.size = fuzz::consumeText(data, 5);
        // Mostly counts as a scanner gives them, now and then any 64-bit number.
        item.quantity = data.ConsumeBool() ? data.ConsumeIntegral<qint64>()
                                           : data.ConsumeIntegralInRange<qint64>(-99999, 99999);
        item.sellPrice = Currency::fromTenThousandths(
            data.ConsumeBool() ? data.ConsumeIntegral<qint64>()
                               : data.ConsumeIntegralInRange<qint64>(-10'000'000, 10'000'000'000));
    }

    // The header texts go in as they are, neither cut nor padded.
    const QStringList uploadHead{QString(),
                                 QString(),
                                 QString(),
                                 QString(),
                                 QStringLiteral("Location   :") + header.location,
                                 QStringLiteral("Date       :") + header.printedAt,
                                 QStringLiteral("Scanned by :") + header.scannedBy,
                                 QString(),
                                 QStringLiteral("Item Numb Description         Sze Qty   Sell"),
                                 ruleLine};
    checkItemReport([&] { return uploadItemReport(header, items, separator); }, items, uploadHead,
                    {9, 20, 3, 5}, true, separator);
    const QStringList bayHead{QStringLiteral("Stock Take Bay Item Report"),
                              QString(),
                              QString(),
                              QString(),
                              QStringLiteral("Location   :") + header.location,
                              QStringLiteral("Date       :") + header.printedAt,
                              QString(),
                              QStringLiteral("Item Num  Sze   Qty     Sell"),
                              ruleLine};
    checkItemReport([&] { return bayItemReport(header, items, separator); }, items, bayHead,
                    {9, 3, 5}, false, separator);

    // The quantity is free text here. The upload totals report must cut it to five characters,
    // while the bay total report must print it whole.
    const QString quantity = fuzz::consumeText(data, 12);
    const QStringList totalsReport = uploadTotalsReport(header, quantity);
    FUZZ_CHECK(totalsReport.size() == 15, fuzz::shown(totalsReport.join(u'|')));
    const QString totalLabel = QStringLiteral("Location Total:");
    FUZZ_CHECK(totalsReport[5].startsWith(totalLabel) &&
                   isCutField(QStringView(totalsReport[5]).sliced(totalLabel.size()), quantity, 5),
               fuzz::shown(totalsReport[5]));

    // Any 64-bit amount is allowed, so the money format must also hold at both ends of the range.
    const Currency bayValue = Currency::fromTenThousandths(data.ConsumeIntegral<qint64>());
    const QStringList bayTotals = bayTotalReport(header, quantity, bayValue, separator);
    FUZZ_CHECK(bayTotals.size() == 15, fuzz::shown(bayTotals.join(u'|')));
    FUZZ_CHECK(bayTotals[7] == QStringLiteral("Location Total : ") + quantity,
               fuzz::shown(bayTotals[7]));
    FUZZ_CHECK(isMoney(QStringView(bayTotals[8]).sliced(16), separator), fuzz::shown(bayTotals[8]));

    QStringList locations(data.ConsumeIntegralInRange<int>(0, 8));
    // One choice covers the whole list, because the numeric order check applies only when every
    // bay is a number, which free text would seldom produce.
    const bool numbersOnly = data.ConsumeBool();
    for (QString& location : locations)
        location = numbersOnly ? consumeDigits(data) : fuzz::consumeText(data, 10);
    checkNormalisedLocations(locations);
    return 0;
}
