#pragma once

#include "platform/Errors.h"

#include <QChar>
#include <QString>
#include <optional>

// A money amount with four decimal places, kept exactly as a 64-bit count of ten-thousandths, the
// way the POS database stores prices. Never goes through floating point.
class Currency
{
public:
    Currency() = default;

    static Currency fromTenThousandths(qint64 tenThousandths);
    qint64 tenThousandths() const { return m_tenThousandths; }

    // "12.3456", "-0.5", "+5": an optional sign, at least one digit, then optionally a point and
    // one to four digits. No blanks, no exponent, no thousands separators; nullopt otherwise or
    // when out of range.
    static std::optional<Currency> parse(const QString& decimalText);

    // Both throw StockTakeError when the result leaves the 64-bit range.
    friend Currency operator+(Currency left, Currency right);
    friend Currency operator*(Currency amount, qint32 quantity);
    friend Currency operator*(qint32 quantity, Currency amount) { return amount * quantity; }
    Currency& operator+=(Currency other) { return *this = *this + other; }

    friend bool operator==(Currency, Currency) = default;

private:
    qint64 m_tenThousandths = 0;
};

// Pattern "0.00" with the system's decimal separator: no thousands separators, a leading minus when
// negative, rounded to cents with a half going to the even cent. An amount that rounds to zero
// prints "0.00", never "-0.00".
QString formatMoney(Currency value);
QString formatMoney(Currency value, QChar decimalSeparator);
