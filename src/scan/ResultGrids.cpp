#include "ResultGrids.h"

#include <array>

namespace ResultGrids {
namespace {

struct Column
{
    const char* heading;
    int width;
};

constexpr std::array<Column, errorColumns - 1> errorLayout{{
    {"Location", 50},
    {"Barcode", 80},
    {"Quantity", 50},
    {"Error", 250},
}};

constexpr std::array<Column, readyColumns - 1> readyLayout{{
    {"Location", 50},
    {"ItemCode", 80},
    {"Sise", 50},
    {"Quantity", 50},
    {"Sell Price", 80},
    {"Description", 250},
}};

template <std::size_t Count> void layOut(StringGrid& grid, const std::array<Column, Count>& layout)
{
    grid.setColCount(int(Count) + 1);
    for (std::size_t i = 0; i < Count; ++i) {
        const int column = int(i) + 1;
        grid.setCell(column, 0, QString::fromLatin1(layout[i].heading));
        grid.setColWidth(column, layout[i].width);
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
    appendGridRow(errors, {location, barcode, quantity, errorText});
}

void AddReadyRow(StringGrid& ready, const QString& location, const QString& itemNumber,
                 const QString& size, const QString& quantity, const QString& sellPrice,
                 const QString& description)
{
    appendGridRow(ready, {location, itemNumber, size, quantity, sellPrice, description});
}

void writeTotalRow(StringGrid& ready, qint32 total)
{
    const int lastRow = ready.rowCountValue() - 1;
    ready.setCell(totalLabelColumn, lastRow, QStringLiteral("Total"));
    ready.setCell(totalQuantityColumn, lastRow, QString::number(total));
}

} // namespace ResultGrids
