// Money: Currency::parse against a plain model of its decimal form, formatMoney's "0.00" pattern
// with half-to-even rounding to the cent, format(parse(x)) for amounts given in cents, and sums
// and products that are exact or refused.

#include "FuzzSupport.h"
#include "platform/Currency.h"
#include "platform/Errors.h"

#include <QRegularExpression>
#include <array>

namespace {

// An optional sign, ASCII digits, then optionally a point and one to four digits; the value in
// ten-thousandths, or nothing when the form is wrong or the value leaves 64 bits.
std::optional<qint64> referenceParse(QStringView text)
{
    qsizetype at = 0;
    const bool negative = text.startsWith(u'-');
    if (text.startsWith(u'-') || text.startsWith(u'+'))
        ++at;
    const auto isDigit = [](QChar character) { return character >= u'0' && character <= u'9'; };
    __int128 value = 0;
    qsizetype wholeDigits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at, ++wholeDigits)
        value = std::min<__int128>(value * 10 + (text[at].unicode() - u'0'), __int128(1) << 80);
    if (wholeDigits == 0)
        return std::nullopt;
    qsizetype decimals = 0;
    if (at < text.size() && text[at] == u'.') {
        for (++at; at < text.size() && isDigit(text[at]); ++at, ++decimals) {
            if (decimals == 4)
                return std::nullopt;
            value = value * 10 + (text[at].unicode() - u'0');
        }
        if (decimals == 0)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    for (; decimals < 4; ++decimals)
        value *= 10;
    if (negative)
        value = -value;
    if (value < INT64_MIN || value > INT64_MAX)
        return std::nullopt;
    return qint64(value);
}

__int128 distance(__int128 left, __int128 right)
{
    return left > right ? left - right : right - left;
}

// The printed form of `amount` has the pattern, no "-0.00", and reads back as the amount rounded
// to the nearest cent, a half going to the even cent.
void checkFormatted(qint64 amount, QChar separator)
{
    const QString printed = formatMoney(Currency::fromTenThousandths(amount), separator);
    const QString context = QStringLiteral("%1 printed as ").arg(amount) + fuzz::shown(printed);
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]*)\\.[0-9]{2}\\z"));
    QString withPoint = printed;
    const qsizetype separatorAt = printed.size() - 3;
    FUZZ_CHECK(separatorAt > 0 && printed[separatorAt] == separator, context);
    withPoint[separatorAt] = u'.';
    FUZZ_CHECK(pattern.match(withPoint).hasMatch(), context);
    FUZZ_CHECK(!withPoint.startsWith(QStringLiteral("-0.00")), context);

    const std::optional<Currency> readBack = Currency::parse(withPoint);
    FUZZ_CHECK(readBack.has_value(), context);
    const qint64 rounded = readBack->tenThousandths();
    const __int128 away = distance(rounded, amount);
    FUZZ_CHECK(rounded % 100 == 0 && away <= 50, context);
    if (away == 50)
        FUZZ_CHECK((rounded / 100) % 2 == 0, context + QStringLiteral(": half not to even"));
    if (rounded == 0)
        FUZZ_CHECK(!printed.startsWith(u'-'), context);
    else
        FUZZ_CHECK((rounded < 0) == printed.startsWith(u'-'), context);

    // Printing the rounded amount again changes nothing.
    FUZZ_CHECK(formatMoney(*readBack, separator) == printed, context);
}

// Text already in cents ("12.30", "+007.05", "-0.00") prints as itself, tidied: no plus sign,
// no leading zeros, no minus on zero.
void checkCentsRoundTrip(const QString& text, qint64 amount)
{
    static const QRegularExpression inCents(QStringLiteral("^([+-]?)0*([0-9]+)\\.([0-9]{2})\\z"));
    const QRegularExpressionMatch match = inCents.match(text);
    if (!match.hasMatch())
        return;
    QString tidy = match.captured(2) + u'.' + match.captured(3);
    if (match.captured(1) == u"-" && amount != 0)
        tidy.prepend(u'-');
    const QString printed = formatMoney(Currency::fromTenThousandths(amount), u'.');
    FUZZ_CHECK(printed == tidy,
               fuzz::shown(text) + QStringLiteral(" printed as ") + fuzz::shown(printed));
}

template <typename Operation>
void checkExactOrRefused(__int128 exact, Operation operation, const QString& context)
{
    const bool fits = exact >= INT64_MIN && exact <= INT64_MAX;
    try {
        const Currency result = operation();
        FUZZ_CHECK(fits && result.tenThousandths() == qint64(exact), context);
    } catch (const StockTakeError&) {
        FUZZ_CHECK(!fits, context + QStringLiteral(" refused"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    static constexpr std::array<char16_t, 4> separators{u'.', u',', u'\u066B', u'\''};
    const QChar separator = data.PickValueInArray(separators);
    const qint64 amount = data.ConsumeIntegral<qint64>();
    const qint64 other = data.ConsumeIntegral<qint64>();
    const qint32 quantity = data.ConsumeIntegral<qint32>();
    const QString text = fuzz::remainingText(data);

    const std::optional<Currency> parsed = Currency::parse(text);
    const std::optional<qint64> expected = referenceParse(text);
    FUZZ_CHECK(parsed.has_value() == expected.has_value() &&
                   (!parsed || parsed->tenThousandths() == *expected),
               fuzz::shown(text) + QStringLiteral(" parsed %1, model %2")
                                       .arg(parsed ? parsed->tenThousandths() : -1)
                                       .arg(expected.value_or(-1)));
    if (parsed) {
        checkFormatted(parsed->tenThousandths(), separator);
        checkCentsRoundTrip(text, parsed->tenThousandths());
    }

    checkFormatted(amount, separator);

    const Currency left = Currency::fromTenThousandths(amount);
    const Currency right = Currency::fromTenThousandths(other);
    const QString operands = QStringLiteral("%1, %2, %3").arg(amount).arg(other).arg(quantity);
    checkExactOrRefused(
        __int128(amount) + other, [&] { return left + right; },
        QStringLiteral("sum of ") + operands);
    checkExactOrRefused(
        __int128(amount) * quantity, [&] { return left * quantity; },
        QStringLiteral("product of ") + operands);
    return 0;
}
