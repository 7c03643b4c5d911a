/*
 * Both directions share one table for the bytes 0x80 to 0x9F and pass the other values through by
 * number. Decoding indexes the table directly, while encoding searches it.
 */
#include "platform/Windows1252.h"

#include <array>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the high half is Latin-1.
constexpr std::array<char16_t, 32> charactersOf80To9F = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

bool isSameInLatin1(char16_t character)
{
    // U+0080 to U+009F are left out because the code page gives most of those bytes to other
    // characters.
    return character < 0x80 || (character >= 0xA0 && character <= 0xFF);
}

char byteOf(char16_t character)
{
    if (isSameInLatin1(character))
        return static_cast<char>(character);
    for (std::size_t index = 0; index < charactersOf80To9F.size(); ++index) {
        // U+2122 stands at index 25 and so becomes byte 0x99. U+0080 is not in the table and
        // becomes '?'.
        if (charactersOf80To9F[index] == character)
            return static_cast<char>(0x80 + index);
    }
    return '?';
}

bool startsSurrogatePair(const QString& text, qsizetype index)
{
    return text.at(index).isHighSurrogate() && index + 1 < text.size() &&
           text.at(index + 1).isLowSurrogate();
}

} // namespace

QByteArray toWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (startsSurrogatePair(text, index)) {
            bytes += '?';
            // Steps over the low half, which would otherwise add a second '?'. An unpaired half
            // goes through byteOf and gets one of its own.
            ++index;
            continue;
        }
        bytes += byteOf(text.at(index).unicode());
    }
    return bytes;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // A plain char may be signed, and a byte from 0x80 up would then fail the range test.
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 && value < 0xA0)
            text += QChar(charactersOf80To9F[value - 0x80]);
        else
            text += QChar(value);
    }
    return text;
}
