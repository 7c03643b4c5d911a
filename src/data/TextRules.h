#pragma once

#include <QString>

// Drops the leading and trailing characters of code 32 and below: blanks and
// control characters, as the scanner's fields are trimmed.
QString trimBlanks(const QString& text);

// An optional sign followed by decimal digits only, as a 64-bit number;
// anything else raises "'%s' is not a valid integer value".
qint64 toSignedDecimal64(const QString& text);
