/*
 * Converts one code unit at a time without looking at surrogates, so an even number of bytes
 * decoded and encoded in the same order comes back unchanged.
 */
#include "platform/Utf16.h"

QString decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype offset = 0; offset + 1 < bytes.size(); offset += 2) {
        const auto first = static_cast<unsigned char>(bytes[offset]);
        const auto second = static_cast<unsigned char>(bytes[offset + 1]);
        // The bytes 41 00 give U+0041 in little-endian order and U+4100 in big-endian order.
        text += QChar(littleEndian ? char16_t(first | second << 8) : char16_t(first << 8 | second));
    }
    return text;
}

QByteArray encodeUtf16(const QString& text, bool littleEndian)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar character : text) {
        const char low = static_cast<char>(character.unicode() & 0xFF);
        const char high = static_cast<char>(character.unicode() >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}
