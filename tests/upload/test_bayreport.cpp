/*
 * Checks the printed text of four stock-take reports, plus the helpers that fit a value into a
 * column and put bay numbers in printing order. The whole-report tests feed a shared header and
 * two items to a report function and compare the full list of lines, so blank lines and spacing
 * count too. The table-driven tests look at single lines, found by their distance from the start
 * or the end of a report. Nothing here touches a database or a printer: the functions return lists
 * of strings or change a list in place.
 */
#include "platform/Currency.h"
#include "platform/Errors.h"
#include "upload/BayReport.h"

#include <QTest>

namespace {

const QString rule = QStringLiteral("---------------------------------------");
const QString signature = QStringLiteral("Signed : _______________________________");
// The upload reports print all three values. The bay reports leave out the last one, as their
// expected lines show. The apostrophe must come through unchanged.
const BayReportHeader header{QStringLiteral("12"), QStringLiteral("16/12/2026 09:05:03"),
                             QStringLiteral("Ann O'Neil")};

// Builds an exact amount from decimal text, so a price such as 0.3333 never passes through a
// floating-point literal. The text must parse, because the result is dereferenced directly.
Currency money(const char* text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// Two items whose totals are 5 and 23.75; the second has a ten-digit number, a description
// past twenty characters and a three-letter size.
const QList<BayItemLine> twoItems{
    {QStringLiteral("123456789"), QStringLiteral("Blue Shirt"), QStringLiteral("M"), 3,
     money("1.25")},
    {QStringLiteral("1234567890"), QStringLiteral("Extra Long Description Text"),
     QStringLiteral("XXL"), 2, money("10")},
};

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data runs first and fills
// the table; its namesake then runs once for each row, fetching columns by name, so the names and
// types in both must match.
class BayReportTest : public QObject
{
    Q_OBJECT

private slots:
    void cutField_data();
    void cutField();
    void itemLines_data();
    void itemLines();
    void uploadTotalsReportLines();
    void uploadItemReportLines();
    void bayTotalReportLines();
    void bayItemReportLines();
    void itemReportTotals_data();
    void itemReportTotals();
    void quantityTotalPastItsRangeIsRefused();
    void normaliseUploadedLocations_data();
    void normaliseUploadedLocations();
};

void BayReportTest::cutField_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("field");

    // A value that is too long keeps its leftmost characters, even when it is a number: 123456
    // loses its last digit and reads as 12345.
    QTest::newRow("quantity 123456 in five keeps 12345") << "123456" << 5 << "12345";
    QTest::newRow("size right-aligned in three") << "M" << 3 << "  M";
    QTest::newRow("long description keeps its first twenty")
        << "Extra Long Description Text" << 20 << "Extra Long Descripti";
    QTest::newRow("short description right-aligned in twenty")
        << "Blue Shirt" << 20 << "          Blue Shirt";
    QTest::newRow("ten-digit item number keeps its first nine") << "1234567890" << 9 << "123456789";
    // The decimal point takes one of the eight places, and the cut is made on text without
    // rounding: 123456.78 becomes 123456.7, not 123456.8.
    QTest::newRow("money 123456.78 in eight is 123456.7") << "123456.78" << 8 << "123456.7";
    QTest::newRow("empty value is all blanks") << "" << 5 << "     ";
}

void BayReportTest::cutField()
{
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(QString, field);

    // The leading colons pick the free function. Without them the name would mean this slot, which
    // takes no arguments.
    QCOMPARE(::cutField(value, width), field);
}

// Each row gives one item and its line in both item reports. The columns are 9, 20, 3, 5 and 8
// characters wide with one blank between them; the bay line drops the 20-character description and
// its blank.
void BayReportTest::itemLines_data()
{
    QTest::addColumn<BayItemLine>("item");
    QTest::addColumn<QChar>("decimalSeparator");
    QTest::addColumn<QString>("uploadLine");
    QTest::addColumn<QString>("bayLine");

    const QString number = QStringLiteral("123456789");
    const QString shirt = QStringLiteral("Blue Shirt");
    const QString size = QStringLiteral("M");
    QTest::newRow("price 5.9 is four blanks and 5.90")
        << BayItemLine{number, shirt, size, 3, money("5.9")} << QChar(u'.')
        << "123456789           Blue Shirt   M     3     5.90"
        << "123456789   M     3     5.90";
    QTest::newRow("price 123456.78 is cut to 123456.7, quantity 123456 to 12345")
        << BayItemLine{number, shirt, size, 123456, money("123456.78")} << QChar(u'.')
        << "123456789           Blue Shirt   M 12345 123456.7"
        << "123456789   M 12345 123456.7";
    // 0.125 lies exactly between 0.12 and 0.13, and the even last digit wins. Rounding halves up
    // would print 0.13.
    QTest::newRow("price rounds half to the even cent")
        << BayItemLine{number, shirt, size, 1, money("0.125")} << QChar(u'.')
        << "123456789           Blue Shirt   M     1     0.12"
        << "123456789   M     1     0.12";
    QTest::newRow("negative quantity and price keep their minus")
        << BayItemLine{number, shirt, size, -2, money("-1.5")} << QChar(u'.')
        << "123456789           Blue Shirt   M    -2    -1.50"
        << "123456789   M    -2    -1.50";
    // The comma comes from the argument alone: the price itself was parsed from text with a point.
    QTest::newRow("regional decimal comma")
        << BayItemLine{number, shirt, size, 3, money("5.9")} << QChar(u',')
        << "123456789           Blue Shirt   M     3     5,90"
        << "123456789   M     3     5,90";
    // Empty text still fills its column, so the quantity and price stay under their headings.
    QTest::newRow("empty description and size are blanks")
        << BayItemLine{number, QString(), QString(), 3, money("0")} << QChar(u'.')
        << "123456789                              3     0.00"
        << "123456789         3     0.00";
}

void BayReportTest::itemLines()
{
    QFETCH(BayItemLine, item);
    QFETCH(QChar, decimalSeparator);
    QFETCH(QString, uploadLine);
    QFETCH(QString, bayLine);

    // Indexes count from zero. Ten lines come before the first item here: four blanks, three
    // header lines, a blank, the column titles and the rule. The bay report has nine. A line added
    // to either heading moves these.
    constexpr int firstItemOfUploadReport = 10;
    constexpr int firstItemOfBayReport = 9;
    QCOMPARE(uploadItemReport(header, {item}, decimalSeparator).at(firstItemOfUploadReport),
             uploadLine);
    QCOMPARE(bayItemReport(header, {item}, decimalSeparator).at(firstItemOfBayReport), bayLine);
}

void BayReportTest::uploadTotalsReportLines()
{
    const QStringList expected{
        "",
        "",
        "",
        "",
        "Location      :12",
        "Location Total:12345",
        "Date          :16/12/2026 09:05:03",
        "Scanned by    :Ann O'Neil",
        "",
        rule,
        "",
        "",
        signature,
        "",
        "",
    };
    // The quantity arrives as text and is cut to five characters here, while bayTotalReport prints
    // the same text in full.
    QCOMPARE(uploadTotalsReport(header, QStringLiteral("123456")), expected);
}

void BayReportTest::uploadItemReportLines()
{
    const QStringList expected{
        "",
        "",
        "",
        "",
        "Location   :12",
        "Date       :16/12/2026 09:05:03",
        "Scanned by :Ann O'Neil",
        "",
        "Item Numb Description         Sze Qty   Sell",
        rule,
        "123456789           Blue Shirt   M     3     1.25",
        "123456789 Extra Long Descripti XXL     2    10.00",
        rule,
        "Location Total : 5",
        "Total Value    :23.75",
        "",
        "",
        signature,
        "",
        "",
    };
    // The items come to 3 + 2 = 5 pieces and 3.75 + 20.00 = 23.75. Once cut to nine digits, both
    // item numbers look alike, yet the items keep separate lines.
    QCOMPARE(uploadItemReport(header, twoItems, u'.'), expected);
}

void BayReportTest::bayTotalReportLines()
{
    const QStringList expected{
        "Stock Take Bay Total Report",
        "",
        "",
        "",
        "Location   :12",
        "Date       :16/12/2026 09:05:03",
        "",
        "Location Total : 123456",
        "Total Value    :123456.78",
        "",
        "",
        "",
        signature,
        "",
        "",
    };
    // The amount needs nine characters and is printed whole: the eight-character limit belongs to
    // the price column of item lines, not to totals.
    QCOMPARE(bayTotalReport(header, QStringLiteral("123456"), money("123456.78"), u'.'), expected);
}

void BayReportTest::bayItemReportLines()
{
    const QStringList expected{
        "Stock Take Bay Item Report",
        "",
        "",
        "",
        "Location   :12",
        "Date       :16/12/2026 09:05:03",
        "",
        "Item Num  Sze   Qty     Sell",
        rule,
        "123456789   M     3     1.25",
        "123456789 XXL     2    10.00",
        rule,
        "Location Total : 5",
        "Total Value    :23.75",
        "",
        "",
        signature,
        "",
        "",
    };
    QCOMPARE(bayItemReport(header, twoItems, u'.'), expected);
}

void BayReportTest::itemReportTotals_data()
{
    QTest::addColumn<QList<BayItemLine>>("items");
    QTest::addColumn<QString>("quantityLine");
    QTest::addColumn<QString>("valueLine");

    // Only quantity and price affect the totals, so the other fields are fixed or empty.
    const auto item = [](qint64 quantity, const char* price) {
        return BayItemLine{QStringLiteral("1"), QString(), QString(), quantity, money(price)};
    };
    QTest::newRow("3 at 1.25 and 2 at 10.00 give 5 and 23.75")
        << QList{item(3, "1.25"), item(2, "10")} << "Location Total : 5"
        << "Total Value    :23.75";
    // The sum is 0.015, which rounds to the even cent, 0.02. Rounding each price first would give
    // three times 0.00.
    QTest::newRow("ten-thousandths add up before rounding: three at 0.005 give 0.02")
        << QList{item(1, "0.005"), item(1, "0.005"), item(1, "0.005")} << "Location Total : 3"
        << "Total Value    :0.02";
    // 7 times 0.3333 is 2.3331, printed as 2.33. Rounding the price to 0.33 first would give 2.31.
    QTest::newRow("quantity times price is exact: 7 at 0.3333 give 2.33")
        << QList{item(7, "0.3333")} << "Location Total : 7"
        << "Total Value    :2.33";
    QTest::newRow("a negative correction lowers both totals")
        << QList{item(5, "2"), item(-2, "2")} << "Location Total : 3"
        << "Total Value    :6.00";
    QTest::newRow("total quantity line prints 123456 in full")
        << QList{item(123456, "0")} << "Location Total : 123456"
        << "Total Value    :0.00";
}

void BayReportTest::itemReportTotals()
{
    QFETCH(QList<BayItemLine>, items);
    QFETCH(QString, quantityLine);
    QFETCH(QString, valueLine);

    for (const QStringList& report :
         {uploadItemReport(header, items, u'.'), bayItemReport(header, items, u'.')}) {
        // The quantity total is followed by the value total, two blanks, the signature and two
        // more blanks, seven lines in all. Counting from the end works for any number of items.
        constexpr int quantityLineFromTheEnd = 7;
        QCOMPARE(report.at(report.size() - quantityLineFromTheEnd), quantityLine);
        QCOMPARE(report.at(report.size() - quantityLineFromTheEnd + 1), valueLine);
    }
}

void BayReportTest::quantityTotalPastItsRangeIsRefused()
{
    // Two of these add up to 4294967294, beyond the signed 32-bit range, and the report must throw
    // instead of printing a wrapped total. The zero price keeps the value total out of it.
    const BayItemLine most{QStringLiteral("1"), QString(), QString(), 2147483647, money("0")};
    QVERIFY_THROWS_EXCEPTION(StockTakeError, bayItemReport(header, {most, most}, u'.'));
}

void BayReportTest::normaliseUploadedLocations_data()
{
    QTest::addColumn<QStringList>("locations");
    QTest::addColumn<QStringList>("printingOrder");

    // Plain text order would give 100, 12, 3.
    QTest::newRow("12, 3 and 100 print as 3, 12, 100")
        << QStringList{"12", "3", "100"} << QStringList{"3", "12", "100"};
    // Stripping zeros leaves one digit, and bays that become equal are both kept.
    QTest::newRow("bays of only zeros stay 0 and sort first")
        << QStringList{"5", "0", "000"} << QStringList{"0", "0", "5"};
    QTest::newRow("an empty entry becomes bay 0") << QStringList{"4", ""} << QStringList{"0", "4"};
    QTest::newRow("leading zeros already there go too")
        << QStringList{"0012", "7"} << QStringList{"7", "12"};
    // The order matches a text comparison after padding to six digits: 000005, 1000000, 999999.
    // The seven-digit bay comes before 999999 because 1 sorts before 9.
    QTest::newRow("bays past six digits sort as text")
        << QStringList{"1000000", "999999", "5"} << QStringList{"5", "1000000", "999999"};
    QTest::newRow("letters sort without regard to case")
        << QStringList{"b", "A", "c"} << QStringList{"A", "b", "c"};
    QTest::newRow("no uploaded bays") << QStringList{} << QStringList{};
}

void BayReportTest::normaliseUploadedLocations()
{
    QFETCH(QStringList, locations);
    QFETCH(QStringList, printingOrder);

    ::normaliseUploadedLocations(locations);
    QCOMPARE(locations, printingOrder);
}

// Runs the tests without a GUI application, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(BayReportTest)
#include "test_bayreport.moc"
