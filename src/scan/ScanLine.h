#pragma once

#include <QString>

// One count of the batch scanner, cut by position: characters 1-5 the bay,
// 6-19 the barcode, 20-24 the quantity; the rest is not examined. A line
// shorter than a field gives a shorter or empty field. Blanks are kept.
struct ScanLine
{
    QString location;
    QString barcode;
    QString quantityField;

    static ScanLine cut(const QString& line);

    // The quantity as a signed 32-bit number; raises a ConversionError when
    // the field is not one.
    qint32 quantity() const;
    // The size code a barcode carries at its characters 10-12.
    static QString sizeCodeOf(const QString& barcode) { return barcode.mid(9, 3); }
};
