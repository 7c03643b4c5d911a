/*
 * Runs checkStockTake() on one fixed set of four lines against nine made-up Stock_take contents,
 * without a database. The _data slot pairs each content with the counters it should give; the test
 * slot compares them and then checks that holds() and the findings agree. The two stations' lines
 * of the shared bay have different items, so an entry there points to one station.
 */
#include "StockTakeCheck.h"

#include <QTest>

namespace {

// Station 1 counts its own bay 10000 (one line) and the shared bay 60000 (two lines); station 2
// counts bay 60000 too (one line).
const CountedLine own{0, 10000, 123410001, 5};
const CountedLine sharedFirst{0, 60000, 123410002, 7};
const CountedLine sharedSecond{0, 60000, 123410003, 2};
const CountedLine otherStation{1, 60000, 123420001, 4};

// A negative quantity stands for the line's own: entryOf(own) is one row of 5, entryOf(own, 2, 10)
// two rows that sum to 10.
StockTakeEntry entryOf(const CountedLine& line, int rows = 1, qint64 quantity = -1)
{
    return {line.bay, line.item, rows, quantity < 0 ? line.quantity : quantity};
}

// Counters left out of an initializer stay 0 and are compared too, so each data row also proves
// what must not be counted.
struct Expected
{
    int once = 0;
    int rejected = 0;
    int lost = 0;
    int doubled = 0;
    int wrongQuantity = 0;
    int unexpectedRows = 0;
};

} // namespace

// QTest keeps column values by metatype, so both types are declared here, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(QList<StockTakeEntry>)
Q_DECLARE_METATYPE(Expected)

class SoakCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void judgesStockTakeAgainstTheLinesHandedOut_data();
    void judgesStockTakeAgainstTheLinesHandedOut();
};

void SoakCheckTest::judgesStockTakeAgainstTheLinesHandedOut_data()
{
    QTest::addColumn<QList<StockTakeEntry>>("stockTake");
    QTest::addColumn<Expected>("expected");

    // Has the item and quantity of own in another bay, so it stays unexplained only because the
    // bay is part of the key.
    const StockTakeEntry stray{10001, 123410001, 1, 5};
    QTest::newRow("the first station's count of the shared bay, the other left out")
        << QList{entryOf(own), entryOf(sharedFirst), entryOf(sharedSecond)}
        << Expected{.once = 3, .rejected = 1};
    QTest::newRow("the second station's count of the shared bay, the first left out")
        << QList{entryOf(own), entryOf(otherStation)} << Expected{.once = 2, .rejected = 2};
    // One found line is enough to make station 1 the first, so its other line is lost while
    // station 2's is rejected.
    QTest::newRow("a line of the bay's count missing")
        << QList{entryOf(own), entryOf(sharedFirst)}
        << Expected{.once = 2, .rejected = 1, .lost = 1};
    // Station 1 has two lines in the bay and station 2 one; the smaller count makes lost 1.
    QTest::newRow("no count of the shared bay at all")
        << QList{entryOf(own)} << Expected{.once = 1, .lost = 1};
    QTest::newRow("a line uploaded twice, two rows")
        << QList{entryOf(own, 2, 10), entryOf(sharedFirst), entryOf(sharedSecond)}
        << Expected{.once = 2, .rejected = 1, .doubled = 1};
    QTest::newRow("a line uploaded twice, merged into one row")
        << QList{entryOf(own, 1, 10), entryOf(sharedFirst), entryOf(sharedSecond)}
        << Expected{.once = 2, .rejected = 1, .doubled = 1};
    QTest::newRow("the shared bay counted by both stations")
        << QList{entryOf(own), entryOf(sharedFirst), entryOf(sharedSecond), entryOf(otherStation)}
        << Expected{.once = 3, .doubled = 1};
    QTest::newRow("a quantity that is not the line's")
        << QList{entryOf(own, 1, 6), entryOf(sharedFirst), entryOf(sharedSecond)}
        << Expected{.once = 2, .rejected = 1, .wrongQuantity = 1};
    QTest::newRow("a row of a bay no line has")
        << QList{entryOf(own), entryOf(sharedFirst), entryOf(sharedSecond), stray}
        << Expected{.once = 3, .rejected = 1, .unexpectedRows = 1};
}

void SoakCheckTest::judgesStockTakeAgainstTheLinesHandedOut()
{
    QFETCH(QList<StockTakeEntry>, stockTake);
    QFETCH(Expected, expected);
    const StockTakeVerdict verdict =
        checkStockTake({own, sharedFirst, sharedSecond, otherStation}, stockTake);
    const QString findings = verdict.findings.join(u'\n');
    QCOMPARE(verdict.lines, 4);
    QCOMPARE(verdict.once, expected.once);
    QCOMPARE(verdict.rejected, expected.rejected);
    QCOMPARE(verdict.lost, expected.lost);
    QCOMPARE(verdict.doubled, expected.doubled);
    QCOMPARE(verdict.wrongQuantity, expected.wrongQuantity);
    QCOMPARE(verdict.unexpectedRows, expected.unexpectedRows);
    // rejected is left out, as in holds(): a second count turned away is no error.
    const bool clean =
        expected.lost + expected.doubled + expected.wrongQuantity + expected.unexpectedRows == 0;
    QCOMPARE(verdict.holds(), clean);
    // Whatever is wrong is named.
    QCOMPARE(verdict.findings.isEmpty(), clean);
}

QTEST_GUILESS_MAIN(SoakCheckTest)
#include "test_soak_check.moc"
