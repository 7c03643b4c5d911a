/*
 * Keeps the column layout of both grids in two tables and fills, marks and reads their rows by the
 * column constants. SetupGrids applies the tables. Rows are then added as lists of cells, and a
 * ready row can carry a ReadyRowOrigin as row data beside its visible text.
 */
#include "ResultGrids.h"

#include <array>

namespace ResultGrids {
namespace {

struct Column
{
    int column;
    const char* heading;
    int width;
};

// One entry for each column but the empty column 0. An entry left out still compiles and becomes a
// zeroed Column, with column 0 and a null heading.
constexpr std::array<Column, ErrorColumn::Count - 1> errorLayout{{
    {ErrorColumn::Location, "Location", 50},
    {ErrorColumn::Barcode, "Barcode", 80},
    {ErrorColumn::Quantity, "Quantity", 50},
    {ErrorColumn::Reason, "Error", 250},
}};

constexpr std::array<Column, ReadyColumn::Count - 1> readyLayout{{
    {ReadyColumn::Location, "Location", 50},
    {ReadyColumn::ItemCode, "ItemCode", 80},
    {ReadyColumn::Size, "Sise", 50},
    {ReadyColumn::Quantity, "Quantity", 50},
    {ReadyColumn::SellPrice, "Sell Price", 80},
    {ReadyColumn::Description, "Description", 250},
}};

template <std::size_t Count> void layOut(StringGrid& grid, const std::array<Column, Count>& layout)
{
    // The extra one is column 0: the four entries of errorLayout give five columns, which equals
    // ErrorColumn::Count.
    grid.setColCount(int(Count) + 1);
    for (const Column& column : layout) {
        grid.setCell(column.column, 0, QString::fromLatin1(column.heading));
        grid.setColWidth(column.column, column.width);
    }
}

} // namespace

void SetupGrids(StringGrid& errors, StringGrid& ready)
{
    layOut(errors, errorLayout);
    layOut(ready, readyLayout);
}

void AddErrorRow(StringGrid& errors, const QString& location, const QString& barcode,
                 const QString& quantity, const QString& errorText)
{
    // The cells are listed in the order of the ErrorColumn numbers 1 to 4; a change to those
    // numbers must be made here too.
    appendGridRow(errors, {location, barcode, quantity, errorText});
}

void AddReadyRow(StringGrid& ready, const QString& location, const QString& itemNumber,
                 const QString& size, const QString& quantity, const QString& sellPrice,
                 const QString& description)
{
    // Listed in the order of the ReadyColumn numbers 1 to 6, with the item number under ItemCode.
    appendGridRow(ready, {location, itemNumber, size, quantity, sellPrice, description});
}

void setReadyRowOrigin(StringGrid& ready, int row, const ReadyRowOrigin& origin)
{
    ready.setRowData(row, QVariant::fromValue(origin));
}

ReadyRowOrigin readyRowOrigin(const StringGrid& ready, int row)
{
    // When the row's data holds no ReadyRowOrigin, value() gives a default one: an empty barcode
    // and bayCheckWaived false.
    return ready.rowData(row).value<ReadyRowOrigin>();
}

void writeTotalRow(StringGrid& ready, qint32 total)
{
    // Adds no row: the caller must have made the last row for the total, or a counted line loses
    // its item code and quantity.
    const int lastRow = ready.rowCountValue() - 1;
    ready.setCell(ReadyColumn::ItemCode, lastRow, totalMark);
    ready.setCell(ReadyColumn::Quantity, lastRow, QString::number(total));
}

bool isTotalRow(const StringGrid& ready, int row)
{
    // The ItemCode text alone decides, compared exactly and with regard to case.
    return ready.cell(ReadyColumn::ItemCode, row) == totalMark;
}

} // namespace ResultGrids
