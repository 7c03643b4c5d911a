#include "platform/RegionalSeparators.h"

#include "platform/DateTimeText.h"

#include <QLocale>

RegionalSeparators RegionalSeparators::system()
{
    const QLocale locale = QLocale::system();
    const QString decimalPoint = locale.decimalPoint();
    const RegionalSeparators defaults;
    return {decimalPoint.isEmpty() ? defaults.decimalSeparator : decimalPoint.at(0),
            separatorInFormat(locale.dateFormat(QLocale::ShortFormat), defaults.dateSeparator),
            separatorInFormat(locale.timeFormat(QLocale::ShortFormat), defaults.timeSeparator)};
}
