#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

// The time stamp of the scan logs: "DD/MM/YYYY HH:MM:SS" on a 24-hour clock, with the system's
// regional date and time separators in place of '/' and ':'. Seconds are cut, not rounded. An
// invalid date and time gives empty text.
QString formatScanDateTime(const QDateTime& when);
QString formatScanDateTime(const QDateTime& when, QChar dateSeparator, QChar timeSeparator);

// The separator a locale's date or time format puts between its fields: the first character that
// is not a letter, a blank, a formatting mark or part of quoted literal text; `fallback` when there
// is none.
QChar separatorInFormat(const QString& format, QChar fallback);
