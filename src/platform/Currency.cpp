/*
 * Does money arithmetic on whole ten-thousandths and rounds only when an amount is printed.
 * Parsing builds one integer from the digits, sums and products are checked for overflow, and
 * formatting splits off the sign before it rounds the magnitude to cents.
 */
#include "platform/Currency.h"

#include "platform/RegionalSeparators.h"

#include "platform/Errors.h"

#include <QRegularExpression>
#include <QtNumeric>

namespace {

constexpr int decimalPlaces = 4;
constexpr qint64 tenThousandthsPerCent = 100;

StockTakeError outOfRange()
{
    return StockTakeError(QStringLiteral("Currency value out of range"));
}

// Subtracting in unsigned arithmetic also covers the smallest qint64, whose positive counterpart
// does not fit in a qint64.
quint64 magnitudeOf(qint64 value)
{
    return value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
}

quint64 centsRoundedHalfToEven(quint64 tenThousandths)
{
    quint64 cents = tenThousandths / tenThousandthsPerCent;
    const quint64 remainder = tenThousandths % tenThousandthsPerCent;
    const quint64 half = tenThousandthsPerCent / 2;
    // A tie moves only an odd cent up: 12.3450 leaves 1234 remainder 50 and stays 12.34, while
    // 12.3550 leaves 1235 remainder 50 and becomes 12.36.
    if (remainder > half || (remainder == half && cents % 2 == 1))
        ++cents;
    return cents;
}

} // namespace

Currency Currency::fromTenThousandths(qint64 tenThousandths)
{
    Currency amount;
    amount.m_tenThousandths = tenThousandths;
    return amount;
}

std::optional<Currency> Currency::parse(const QString& decimalText)
{
    // \z, not $: a $ would also match before a final line break.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?)([0-9]+)(?:\\.([0-9]{1,4}))?\\z"));
    const QRegularExpressionMatch match = pattern.match(decimalText);
    if (!match.hasMatch())
        return std::nullopt;
    // Sign, whole digits and the decimals padded to four places read as one whole number of
    // ten-thousandths, which also covers the smallest 64-bit value exactly.
    const QString fraction = match.captured(3).leftJustified(decimalPlaces, u'0');
    bool inRange = false;
    // "-0.5" is joined as "-05000" and reads as -5000. The sign must be part of the conversion,
    // because the smallest value has no positive form to negate.
    const qint64 value =
        (match.captured(1) + match.captured(2) + fraction).toLongLong(&inRange, 10);
    if (!inRange)
        return std::nullopt;
    return fromTenThousandths(value);
}

Currency operator+(Currency left, Currency right)
{
    qint64 sum = 0;
    if (qAddOverflow(left.m_tenThousandths, right.m_tenThousandths, &sum))
        throw outOfRange();
    return Currency::fromTenThousandths(sum);
}

Currency operator*(Currency amount, qint32 quantity)
{
    qint64 product = 0;
    if (qMulOverflow(amount.m_tenThousandths, static_cast<qint64>(quantity), &product))
        throw outOfRange();
    return Currency::fromTenThousandths(product);
}

QString formatMoney(Currency value, QChar decimalSeparator)
{
    const quint64 cents = centsRoundedHalfToEven(magnitudeOf(value.tenThousandths()));
    // The sign is decided after rounding: -0.0050 rounds to 0 cents and so loses its minus.
    const bool negative = value.tenThousandths() < 0 && cents != 0;
    return (negative ? QStringLiteral("-") : QString()) + QString::number(cents / 100) +
           decimalSeparator + QStringLiteral("%1").arg(cents % 100, 2, 10, QChar(u'0'));
}

QString formatMoney(Currency value)
{
    return formatMoney(value, RegionalSeparators::systemDecimalSeparator());
}
