/*
 * Checks the routines that fill, shrink and clear the result grids, the cutting of a scan line
 * into fields, and the counting and removal of lines in the scan buffer. The grid tests build a
 * small grid, call the routine and compare whole rows, so that a value in a wrong column shows as
 * well. The table-driven tests take their cases from the slot of the same name ending in _data.
 * The last test follows the notices the grid sends to its views while insertions are held back.
 */
#include "scan/ResultGrids.h"
#include "scan/ScanBuffer.h"
#include "scan/ScanLine.h"
#include "scan/StringGrid.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

namespace {

// A grid whose cells name their place ("c1r2"), to see where rows went.
void fillNamed(StringGrid& grid)
{
    // The heading row and column 0 are named too, so a heading that moved or was lost also shows.
    for (int row = 0; row < grid.rowCountValue(); ++row)
        for (int column = 0; column < grid.colCount(); ++column)
            grid.setCell(column, row, QStringLiteral("c%1r%2").arg(column).arg(row));
}

// One column is enough to tell which rows are left and in what order, since each name carries the
// row it was given in.
QStringList firstColumnCells(const StringGrid& grid)
{
    QStringList cells;
    for (int row = 0; row < grid.rowCountValue(); ++row)
        cells << grid.cell(1, row);
    return cells;
}

} // namespace

// The string grid routines, the scan-line cut and the scan buffer's lines.
class GridsTest : public QObject
{
    Q_OBJECT

private slots:
    void setupWritesHeadingsAndWidths();
    void addingARowFillsTheLastRowAndAddsABlankOne();
    void readyRowOverwritesTheTotalRow();
    void deleteGridRows_data();
    void deleteGridRows();
    void clearGridEmptiesHeadingsToo();
    void heldInsertionsReachViewsInOneNotice();
    void cut_data();
    void cut();
    void quantityConversion_data();
    void quantityConversion();
    void bufferLineCount_data();
    void bufferLineCount();
    void removingExaminedLinesKeepsLateText_data();
    void removingExaminedLinesKeepsLateText();
};

void GridsTest::setupWritesHeadingsAndWidths()
{
    // Both grids start with a single column, so the five and seven headings expected below prove
    // that SetupGrids sets the column count itself.
    StringGrid errors(1, 2);
    StringGrid ready(1, 2);
    ResultGrids::SetupGrids(errors, ready);
    QCOMPARE(errors.rowCells(0), QStringList({"", "Location", "Barcode", "Quantity", "Error"}));
    QCOMPARE(ready.rowCells(0), QStringList({"", "Location", "ItemCode", "Sise", "Quantity",
                                             "Sell Price", "Description"}));
    QCOMPARE(errors.colWidth(0), 64);
    QCOMPARE(errors.colWidth(4), 250);
    QCOMPARE(ready.colWidth(5), 80);
    // The heading and one blank row: the blank one is where the first result goes.
    QCOMPARE(errors.rowCountValue(), 2);
}

void GridsTest::addingARowFillsTheLastRowAndAddsABlankOne()
{
    StringGrid errors(5, 2);
    // Text already in the last row must be overwritten, not pushed down: the error lands in row 1
    // and the new row 2 is blank.
    errors.setCell(1, 1, QStringLiteral("typed by the operator"));
    // The trailing blanks are expected back unchanged, so the row shows the fields as they were
    // cut from the line.
    ResultGrids::AddErrorRow(errors, "101  ", "123456789001  ", "12", "Error");
    QCOMPARE(errors.rowCountValue(), 3);
    QCOMPARE(errors.rowCells(1), QStringList({"", "101  ", "123456789001  ", "12", "Error"}));
    QCOMPARE(errors.rowCells(2), QStringList(5));
}

void GridsTest::readyRowOverwritesTheTotalRow()
{
    StringGrid ready(7, 2);
    ResultGrids::AddReadyRow(ready, "101", "123456789", "M", "3", "1.00", "Shirt");
    // The first ready row went into row 1 and left row 2 blank. The total is written into that
    // blank row without adding another, which is why the next ready row replaces it.
    ResultGrids::writeTotalRow(ready, 3);
    QCOMPARE(ready.rowCells(2), QStringList({"", "", "Total", "", "3", "", ""}));
    ResultGrids::AddReadyRow(ready, "102", "123456789", "L", "4", "1.00", "Shirt");
    QCOMPARE(ready.rowCountValue(), 4);
    // Column 2 held "Total" a moment ago. After the second item the last row is blank again, so
    // the total has to be written anew once rows have been added.
    QCOMPARE(ready.cell(2, 2), QStringLiteral("123456789"));
    QCOMPARE(ready.rowCells(3), QStringList(7));
}

void GridsTest::deleteGridRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<int>("fixedRows");

    QTest::newRow("middle row, rows below move up")
        << 5 << 2 << 1 << QStringList({"c1r0", "c1r1", "c1r3", "c1r4"}) << 1;
    QTest::newRow("last filled row, blank row moves up")
        << 3 << 1 << 1 << QStringList({"c1r0", "c1r2"}) << 1;
    // Index 9 lies past all 4 rows, so nothing moves up, yet the count still comes off the end: 4
    // - 2 leaves rows 0 and 1.
    QTest::newRow("index past the last row only shrinks")
        << 4 << 9 << 2 << QStringList({"c1r0", "c1r1"}) << 1;
    // 3 - 3 would leave no row at all. One row stays instead, with its cells emptied and no longer
    // fixed.
    QTest::newRow("all rows leave one empty row without fixed row")
        << 3 << 0 << 3 << QStringList({""}) << 0;
    // 3 - 2 leaves the heading alone. Its text is kept, but the fixed row count drops to 0, below
    // the one row that is left.
    QTest::newRow("cut to the heading row drops the fixed row")
        << 3 << 1 << 2 << QStringList({"c1r0"}) << 0;
    // Only rows 3 and 4 exist from the index on, but the full count is taken off: 5 - 4 = 1, so
    // rows 1 and 2 go as well although they lie before the index.
    QTest::newRow("more rows than there are from the middle")
        << 5 << 3 << 4 << QStringList({"c1r0"}) << 0;
}

void GridsTest::deleteGridRows()
{
    QFETCH(int, rows);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QStringList, remaining);
    QFETCH(int, fixedRows);

    StringGrid grid(3, rows);
    fillNamed(grid);
    DeleteGridRows(grid, index, count);
    QCOMPARE(firstColumnCells(grid), remaining);
    QCOMPARE(grid.fixedRows(), fixedRows);
}

// Clearing keeps the columns and goes back to one fixed and one blank row, whatever the size
// before. The heading texts go too, so a caller that needs them has to write them again.
void GridsTest::clearGridEmptiesHeadingsToo()
{
    StringGrid grid(5, 6);
    fillNamed(grid);
    ClearGrid(grid);
    QCOMPARE(grid.rowCountValue(), 2);
    QCOMPARE(grid.colCount(), 5);
    QCOMPARE(grid.fixedRows(), 1);
    QCOMPARE(grid.rowCells(0), QStringList(5));
    QCOMPARE(grid.rowCells(1), QStringList(5));
}

// The fields lie at fixed places: 5 characters of location, 14 of barcode, 5 of quantity, and the
// rest is ignored. None is trimmed. The size code is characters 10 to 12 of the barcode field, so
// "123456789001  " gives "001".
void GridsTest::cut_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("size");

    QTest::newRow("full line with import tail") << "101  123456789001  00012.00 14/03/2024 09:15:09"
                                                << "101  "
                                                << "123456789001  "
                                                << "00012"
                                                << "001";
    QTest::newRow("short line gives short quantity") << "101  123456789001  000"
                                                     << "101  "
                                                     << "123456789001  "
                                                     << "000"
                                                     << "001";
    QTest::newRow("fewer than six characters, no barcode") << "10"
                                                           << "10"
                                                           << ""
                                                           << ""
                                                           << "";
    // The barcode field starts with two blanks, which count as characters: places 10 to 12 of "
    // 123456789974" hold "899" and not "974".
    QTest::newRow("leading blanks shift the size") << "AB     12345678997400001"
                                                   << "AB   "
                                                   << "  123456789974"
                                                   << "00001"
                                                   << "899";
    // Counted in UTF-8 bytes, the accented letters would take two places each and shift every
    // field behind them.
    QTest::newRow("non-ASCII kept by character") << "Bäy1 ÉÉÉ           00001"
                                                 << "Bäy1 "
                                                 << "ÉÉÉ           "
                                                 << "00001"
                                                 << "   ";
}

void GridsTest::cut()
{
    QFETCH(QString, line);
    const ScanLine cut = ScanLine::cut(line);
    QTEST(cut.location, "location");
    QTEST(cut.barcode, "barcode");
    QTEST(cut.quantityField, "quantity");
    QTEST(ScanLine::sizeCodeOf(cut.barcode), "size");
}

void GridsTest::quantityConversion_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("quantity");

    QTest::newRow("leading zeros") << "00012" << true << 12;
    QTest::newRow("negative") << "-0004" << true << -4;
    QTest::newRow("leading blanks") << "   12" << true << 12;
    // A leading "$" marks hexadecimal here: 1 * 16 + 15 = 31. The item number conversion refuses
    // the same form.
    QTest::newRow("hexadecimal") << "$001F" << true << 31;
    // Blanks are accepted in front of the digits but not behind them.
    QTest::newRow("blank after the digits") << "0012 " << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("letter O for zero") << "0001O" << false << 0;
    QTest::newRow("blanks only") << "     " << false << 0;
}

void GridsTest::quantityConversion()
{
    QFETCH(QString, field);
    QFETCH(bool, valid);
    QFETCH(int, quantity);

    // The location and barcode stay empty, as the conversion needs the quantity field alone. The 0
    // in the rows that are not valid is never compared.
    const ScanLine cut{{}, {}, field};
    if (valid)
        QCOMPARE(cut.quantity(), quantity);
    else
        QVERIFY_THROWS_EXCEPTION(std::exception, cut.quantity());
}

// A QTextDocument has one block even when empty, and "a\n" makes two, so the block count alone
// would be one too high in both cases. An empty last block is not a line: "a\n\n" has three blocks
// and counts as 2.
void GridsTest::bufferLineCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");

    QTest::newRow("empty buffer") << "" << 0;
    QTest::newRow("one line without break") << "a" << 1;
    QTest::newRow("final break adds no line") << "a\n" << 1;
    QTest::newRow("empty line in the middle counts") << "a\n\nb" << 3;
    QTest::newRow("two final breaks leave an empty line") << "a\n\n" << 2;
}

void GridsTest::bufferLineCount()
{
    QFETCH(QString, text);
    QTextDocument buffer(text);
    QTEST(ScanBuffer::lineCount(buffer), "lines");
}

// `count` is the number of lines examined and `lastLength` the length the last of them had at that
// time. Text that arrived since must survive, even on that same line: with 2 and 2, "a\nbbLATE"
// loses "a", its break and "bb", and keeps "LATE".
void GridsTest::removingExaminedLinesKeepsLateText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lastLength");
    QTest::addColumn<QString>("after");

    QTest::newRow("all lines") << "a\nbb\n" << 2 << 2 << "";
    QTest::newRow("lines behind the counted ones stay") << "a\nbb\nlate" << 2 << 2 << "late";
    QTest::newRow("text appended to the last line stays") << "a\nbbLATE" << 2 << 2 << "LATE";
    // The last examined line has no characters to remove, but its line break still has to go, or
    // the late text would start with an empty line.
    QTest::newRow("empty last examined line") << "a\n\nlate" << 2 << 0 << "late";
    QTest::newRow("nothing examined") << "a\nb" << 0 << 0 << "a\nb";
}

void GridsTest::removingExaminedLinesKeepsLateText()
{
    QFETCH(QString, before);
    QFETCH(int, count);
    QFETCH(int, lastLength);
    QTextDocument buffer(before);
    ScanBuffer::removeExaminedLines(buffer, count, lastLength);
    QTEST(buffer.toPlainText(), "after");
}

void GridsTest::heldInsertionsReachViewsInOneNotice()
{
    StringGrid grid(3, 2);
    // Fails the test on any notice that does not match what the model reports.
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    // While insertions are held, rowCountValue counts new rows at once and rowCount keeps what the
    // views were told: after three appends 5 and 2.
    grid.holdRowInsertions();
    for (const char* text : {"a", "b", "c"})
        appendGridRow(grid, {QString::fromLatin1(text)});
    QCOMPARE(grid.rowCountValue(), 5);
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(inserted.count(), 0);
    // A removal announces what is held first.
    DeleteGridRows(grid, 1, 1);
    // The three held rows were announced as one insertion, making 5, and then one row was removed,
    // leaving 4. Removing first would name rows the views had not heard of.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(grid.rowCount(), 4);
    appendGridRow(grid, {QStringLiteral("d")});
    appendGridRow(grid, {QStringLiteral("e")});
    grid.releaseRowInsertions();
    QCOMPARE(inserted.count(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. "d" filled the blank row 3
    // and added row 4, "e" filled row 4 and added row 5, so one notice covers 4 to 5.
    QCOMPARE(inserted.last().at(1).toInt(), 4);
    QCOMPARE(inserted.last().at(2).toInt(), 5);
    QCOMPARE(grid.rowCount(), 6);
    QCOMPARE(grid.data(grid.index(4, 1), Qt::DisplayRole).toString(), QStringLiteral("e"));
}

QTEST_GUILESS_MAIN(GridsTest)
#include "test_grids.moc"
