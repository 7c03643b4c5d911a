/*
 * Trims text and reads whole numbers from it. In each pair, the throwing form and the try-form put
 * the text through the same steps and differ in how they report a refusal.
 */
#include "platform/TextRules.h"

#include "platform/Errors.h"
#include "platform/Integers.h"

#include <QRegularExpression>

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Text made up of blanks alone moves `first` up to `last`, and the result is empty.
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

std::optional<qint64> tryToSignedDecimal64(const QString& text)
{
    // \z, not $: a $ would also match before a final line break.
    static const QRegularExpression signedDigits(QStringLiteral("^[+-]?[0-9]+\\z"));
    bool converted = false;
    // The pattern refuses blanks around the digits, which toLongLong would skip. toLongLong in
    // turn refuses a number beyond 64 bits by leaving `converted` false.
    const qint64 value = signedDigits.match(text).hasMatch() ? text.toLongLong(&converted, 10) : 0;
    if (!converted)
        return std::nullopt;
    return value;
}

qint64 toSignedDecimal64(const QString& text)
{
    const auto value = tryToSignedDecimal64(text);
    if (!value)
        throw notAnInteger(text);
    return *value;
}

qint32 stockTakeLocation(const QString& location)
{
    return toInt32(trimBlanks(location));
}

std::optional<qint32> tryStockTakeLocation(const QString& location)
{
    return tryToInt32(trimBlanks(location));
}
