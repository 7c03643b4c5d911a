#pragma once

#include <QString>

#include <optional>

// Drops the leading and trailing characters of code 32 and below: blanks and
// control characters, as the scanner's fields are trimmed.
QString trimBlanks(const QString& text);

// An optional sign followed by decimal digits only, as a 64-bit number;
// anything else raises "'%s' is not a valid integer value" (or, in the
// try-form, gives nothing).
qint64 toSignedDecimal64(const QString& text);
std::optional<qint64> tryToSignedDecimal64(const QString& text);

// A bay as Stock_take stores it: the text, blanks around it aside, as a 32-bit
// whole number, so that "00012", " 12" and "+12" are all bay 12. Anything else
// raises "'%s' is not a valid integer value" (or, in the try-form, gives
// nothing).
qint32 stockTakeLocation(const QString& location);
std::optional<qint32> tryStockTakeLocation(const QString& location);
