/*
 * Builds the scan time stamp from zero-padded numbers and given separators, so no locale date
 * format can change the order of its fields. The shorter overload only fetches the system's
 * separators.
 */
#include "platform/DateTimeText.h"

#include "platform/RegionalSeparators.h"

namespace {

QString zeroPadded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

} // namespace

QString formatScanDateTime(const QDateTime& when, QChar dateSeparator, QChar timeSeparator)
{
    if (!when.isValid())
        return {};
    const QDate date = when.date();
    const QTime time = when.time();
    return zeroPadded(date.day(), 2) + dateSeparator + zeroPadded(date.month(), 2) + dateSeparator +
           zeroPadded(date.year(), 4) + u' ' + zeroPadded(time.hour(), 2) + timeSeparator +
           zeroPadded(time.minute(), 2) + timeSeparator + zeroPadded(time.second(), 2);
}

QString formatScanDateTime(const QDateTime& when)
{
    // Read on each call, so nothing is cached here between stamps.
    const RegionalSeparators system = RegionalSeparators::system();
    return formatScanDateTime(when, system.dateSeparator, system.timeSeparator);
}
