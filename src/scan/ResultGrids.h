#pragma once

#include "StringGrid.h"

#include <QString>

// The two result grids: the error grid (5 columns, editable) with the lines
// that failed a check, and the ready grid (7 columns) with the lines that
// passed, ending in a Total row after a validation pass.
namespace ResultGrids {

inline constexpr int errorColumns = 5;
inline constexpr int readyColumns = 7;
inline constexpr int totalLabelColumn = 2;
inline constexpr int totalQuantityColumn = 4;

// Column counts, heading texts and widths of both grids; rows untouched.
void SetupGrids(StringGrid& errors, StringGrid& ready);

void AddErrorRow(StringGrid& errors, const QString& location, const QString& barcode,
                 const QString& quantity, const QString& errorText);
void AddReadyRow(StringGrid& ready, const QString& location, const QString& itemNumber,
                 const QString& size, const QString& quantity, const QString& sellPrice,
                 const QString& description);

// Writes "Total" and the total into the ready grid's last row.
void writeTotalRow(StringGrid& ready, qint32 total);

} // namespace ResultGrids
