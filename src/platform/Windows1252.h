#pragma once

#include <QByteArray>
#include <QString>

// The single-byte "ANSI" code page of the logs, the printer and INI files without a byte order
// mark. Characters the code page lacks become '?'; a surrogate pair (one character) becomes one
// '?'. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number, in both directions, so that any bytes survive a round
// trip through text unchanged.
QByteArray toWindows1252(const QString& text);
QString fromWindows1252(const QByteArray& bytes);
