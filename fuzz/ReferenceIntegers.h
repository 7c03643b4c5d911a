#pragma once

// A plain model of the whole-number rules the POS follows, written apart from the program's own
// conversion so that the fuzz targets can hold one against the other: blanks (spaces only) in
// front, at most one sign, then decimal digits, or hexadecimal digits after "$", "0x" or "0X";
// nothing after the digits; the signed value must fit the target range.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <optional>

namespace fuzz {

inline std::optional<qint64> referenceWholeNumber(QStringView text, qint64 minimum, qint64 maximum)
{
    // Magnitudes are kept in 128 bits and held at a ceiling above every 64-bit magnitude, so no
    // digit string can overflow the model.
    constexpr __int128 ceiling = (__int128(1) << 64) + 1;
    static const QString hexDigits = QStringLiteral("0123456789abcdef");

    qsizetype at = 0;
    while (at < text.size() && text[at] == u' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    int base = 10;
    if (text.mid(at).startsWith(u'$')) {
        base = 16;
        at += 1;
    } else if (text.mid(at).startsWith(u"0x") || text.mid(at).startsWith(u"0X")) {
        base = 16;
        at += 2;
    }
    if (at == text.size())
        return std::nullopt;
    __int128 magnitude = 0;
    for (; at < text.size(); ++at) {
        const char16_t code = text[at].unicode();
        const char16_t lower = code >= u'A' && code <= u'Z' ? char16_t(code + 32) : code;
        const qsizetype digit = code < 128 ? hexDigits.indexOf(QChar(lower)) : -1;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = std::min(magnitude * base + digit, ceiling);
    }
    const __int128 value = negative ? -magnitude : magnitude;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return static_cast<qint64>(value);
}

inline std::optional<qint32> referenceInt32(QStringView text)
{
    const std::optional<qint64> value = referenceWholeNumber(text, INT32_MIN, INT32_MAX);
    return value ? std::optional<qint32>(qint32(*value)) : std::nullopt;
}

inline std::optional<qint64> referenceInt64(QStringView text)
{
    return referenceWholeNumber(text, INT64_MIN, INT64_MAX);
}

} // namespace fuzz
