#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

// The time stamp of the scan logs: "DD/MM/YYYY HH:MM:SS" on a 24-hour clock, with the system's
// regional date and time separators in place of '/' and ':'. Seconds are cut, not rounded. An
// invalid date and time gives empty text.
QString formatScanDateTime(const QDateTime& when);
QString formatScanDateTime(const QDateTime& when, QChar dateSeparator, QChar timeSeparator);
