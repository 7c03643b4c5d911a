#pragma once

#include "platform/Errors.h"

#include <QString>
#include <optional>

// Text to whole numbers, by the rules the POS settings and scan lines follow: leading spaces, one
// optional sign, then decimal digits or hexadecimal digits after a "$", "0x" or "0X" prefix (the
// sign goes before the prefix). Nothing may follow the digits, not even a blank. The digits give
// the magnitude; with the sign applied the value must fit the target type, so "$FFFFFFFF" is out
// of range for 32 bits rather than -1.

// The failure of every conversion of text to a whole number: "'<text>' is not a valid integer
// value".
ConversionError notAnInteger(const QString& text);

// Throw notAnInteger(text).
qint32 toInt32(const QString& text);
qint64 toInt64(const QString& text);

std::optional<qint32> tryToInt32(const QString& text);
std::optional<qint64> tryToInt64(const QString& text);

// An INI switch: true for any 32-bit number other than 0; false for 0, empty text or anything that
// is not a number ("true", "yes").
bool profileBoolean(const QString& text);
