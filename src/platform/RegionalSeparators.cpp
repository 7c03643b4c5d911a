/*
 * Finds the system locale's separators, taking the decimal point directly and scanning the short
 * date and time formats for theirs.
 */
#include "platform/RegionalSeparators.h"

#include <QLocale>

namespace {

bool isFieldOrSpacing(QChar character)
{
    // Format characters include invisible direction marks, which would otherwise be taken for the
    // separator.
    return character.isLetter() || character.isSpace() ||
           character.category() == QChar::Other_Format;
}

} // namespace

RegionalSeparators RegionalSeparators::system()
{
    const QLocale locale = QLocale::system();
    const RegionalSeparators defaults;
    return {systemDecimalSeparator(),
            separatorInFormat(locale.dateFormat(QLocale::ShortFormat), defaults.dateSeparator),
            separatorInFormat(locale.timeFormat(QLocale::ShortFormat), defaults.timeSeparator)};
}

QChar RegionalSeparators::systemDecimalSeparator()
{
    const QString decimalPoint = QLocale::system().decimalPoint();
    // Only the first character is kept when the locale's decimal point is longer.
    return decimalPoint.isEmpty() ? RegionalSeparators().decimalSeparator : decimalPoint.at(0);
}

QChar separatorInFormat(const QString& format, QChar fallback)
{
    bool insideQuotes = false;
    for (const QChar character : format) {
        // Quotes toggle, so "d 'of' MM/yy" skips the quoted word and gives '/'.
        if (character == u'\'')
            insideQuotes = !insideQuotes;
        else if (!insideQuotes && !isFieldOrSpacing(character))
            return character;
    }
    return fallback;
}
