#pragma once

#include "StringGrid.h"

#include <QString>

// The two result grids: the error grid (editable) with the lines that failed a
// check, and the ready grid with the lines that passed, ending in a Total row
// after a validation pass. Column 0 of both is the fixed, empty column.
namespace ResultGrids {

// The error grid's columns, as the operator corrects them.
namespace ErrorColumn {
inline constexpr int Location = 1;
inline constexpr int Barcode = 2;
inline constexpr int Quantity = 3;
inline constexpr int Reason = 4;
inline constexpr int Count = 5;
} // namespace ErrorColumn

// The ready grid's columns; the upload reads the first four.
namespace ReadyColumn {
inline constexpr int Location = 1;
inline constexpr int ItemCode = 2;
inline constexpr int Size = 3;
inline constexpr int Quantity = 4;
inline constexpr int SellPrice = 5;
inline constexpr int Description = 6;
inline constexpr int Count = 7;
} // namespace ReadyColumn

// The Total row reads this in the ready grid's ItemCode column and the total
// in its Quantity column.
inline const QString totalMark = QStringLiteral("Total");

// The reason of an error row whose bay already has stock-take rows.
inline const QString bayAlreadyScanned = QStringLiteral("Bay Already Scanned");

// Column counts, heading texts and widths of both grids; rows untouched.
void SetupGrids(StringGrid& errors, StringGrid& ready);

void AddErrorRow(StringGrid& errors, const QString& location, const QString& barcode,
                 const QString& quantity, const QString& errorText);
void AddReadyRow(StringGrid& ready, const QString& location, const QString& itemNumber,
                 const QString& size, const QString& quantity, const QString& sellPrice,
                 const QString& description);

// What a ready row was made from, kept with the row out of sight. The grid shows the location
// and the quantity as the line gave them, but the item number and the converted size in place of
// the barcode, which a row going back to the error grid needs to be checked again. And whether the
// operator rechecked it from a "Bay Already Scanned" row, and so chose to add to a counted bay.
struct ReadyRowOrigin
{
    QString barcode;
    bool bayCheckWaived = false;

    bool operator==(const ReadyRowOrigin&) const = default;
};
void setReadyRowOrigin(StringGrid& ready, int row, const ReadyRowOrigin& origin);
ReadyRowOrigin readyRowOrigin(const StringGrid& ready, int row);

// Writes the Total mark and the total into the ready grid's last row.
void writeTotalRow(StringGrid& ready, qint32 total);

// Whether a ready grid row is the Total row rather than a counted line.
bool isTotalRow(const StringGrid& ready, int row);

} // namespace ResultGrids

Q_DECLARE_METATYPE(ResultGrids::ReadyRowOrigin)
