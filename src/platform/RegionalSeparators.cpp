#include "platform/RegionalSeparators.h"

#include "platform/DateTimeText.h"

#include <QLocale>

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
    return decimalPoint.isEmpty() ? RegionalSeparators().decimalSeparator : decimalPoint.at(0);
}
