#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// UTF-16 code units as bytes in either order, without a byte order mark: how files and registry
// values of the original platform hold text. Unpaired surrogates pass through unchanged; an odd
// last byte is no character and is left out.
QString decodeUtf16(QByteArrayView bytes, bool littleEndian);
QByteArray encodeUtf16(const QString& text, bool littleEndian);
