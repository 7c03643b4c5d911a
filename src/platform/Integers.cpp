/*
 * Reads a whole number in one pass from left to right: spaces, sign, base prefix, digits. One
 * 64-bit parser serves both widths, with the target's limits passed in. It gathers the digits as
 * an unsigned magnitude and applies the sign last. A failure travels up as an empty optional,
 * which the throwing functions turn into an exception and profileBoolean into false.
 */
#include "platform/Integers.h"

#include "platform/Errors.h"

#include <limits>

namespace {

// The largest magnitude any target type takes: that of the smallest 64-bit value.
constexpr quint64 largestMagnitude = quint64(1) << 63;

// Takes ASCII digits only and returns -1 for anything else, which is how trailing blanks or
// letters make the whole text fail.
int digitValue(QChar character, int base)
{
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9')
        return code - u'0';
    if (base == 16 && code >= u'a' && code <= u'f')
        return code - u'a' + 10;
    if (base == 16 && code >= u'A' && code <= u'F')
        return code - u'A' + 10;
    return -1;
}

qsizetype skipSpaces(QStringView text, qsizetype position)
{
    while (position < text.size() && text.at(position) == u' ')
        ++position;
    return position;
}

// Moves past a hexadecimal prefix if there is one and says which base the digits are in.
int consumeBasePrefix(QStringView text, qsizetype& position)
{
    const QStringView rest = text.mid(position);
    if (rest.startsWith(u'$')) {
        position += 1;
        return 16;
    }
    if (rest.startsWith(u"0x", Qt::CaseInsensitive)) {
        position += 2;
        return 16;
    }
    return 10;
}

std::optional<quint64> parseMagnitude(QStringView digits, int base)
{
    // Reached with nothing left for an empty text, a lone sign or a bare prefix such as "0x".
    if (digits.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (const QChar character : digits) {
        const int digit = digitValue(character, base);
        // Tested before multiplying, so the sum never passes 2^63. In base 10, 922337203685477580
        // may still take an 8, as (2^63 - 8) / 10 is that same number, but a 9 is refused. The
        // digit < 0 test must stay first, since -1 would upset the unsigned arithmetic.
        if (digit < 0 || magnitude > (largestMagnitude - digit) / base)
            return std::nullopt;
        magnitude = magnitude * base + digit;
    }
    return magnitude;
}

std::optional<qint64> parseWholeNumber(QStringView text, qint64 minimum, qint64 maximum)
{
    qsizetype position = skipSpaces(text, 0);
    const bool negative = position < text.size() && text.at(position) == u'-';
    if (position < text.size() && (text.at(position) == u'-' || text.at(position) == u'+'))
        ++position;
    const int base = consumeBasePrefix(text, position);
    const std::optional<quint64> magnitude = parseMagnitude(text.mid(position), base);
    if (!magnitude)
        return std::nullopt;
    if (negative) {
        // Subtracting from 0 in unsigned arithmetic gives the magnitude of the minimum, 2147483648
        // for 32 bits. So "-2147483648" passes here, while "2147483648" fails the maximum below.
        if (*magnitude > 0 - static_cast<quint64>(minimum))
            return std::nullopt;
        // Negated while still unsigned, because 2^63 has no positive qint64 to negate.
        return static_cast<qint64>(0 - *magnitude);
    }
    if (*magnitude > static_cast<quint64>(maximum))
        return std::nullopt;
    return static_cast<qint64>(*magnitude);
}

} // namespace

ConversionError notAnInteger(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

std::optional<qint32> tryToInt32(const QString& text)
{
    const std::optional<qint64> value = parseWholeNumber(text, std::numeric_limits<qint32>::min(),
                                                         std::numeric_limits<qint32>::max());
    if (!value)
        return std::nullopt;
    return static_cast<qint32>(*value);
}

std::optional<qint64> tryToInt64(const QString& text)
{
    return parseWholeNumber(text, std::numeric_limits<qint64>::min(),
                            std::numeric_limits<qint64>::max());
}

qint32 toInt32(const QString& text)
{
    if (const std::optional<qint32> value = tryToInt32(text))
        return *value;
    throw notAnInteger(text);
}

qint64 toInt64(const QString& text)
{
    if (const std::optional<qint64> value = tryToInt64(text))
        return *value;
    throw notAnInteger(text);
}

bool profileBoolean(const QString& text)
{
    return tryToInt32(text).value_or(0) != 0;
}
