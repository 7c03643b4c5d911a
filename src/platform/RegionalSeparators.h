#pragma once

#include <QChar>
#include <QString>

// The separators of the system's regional settings, with which money, dates and times are
// written on the grids, the reports and converted scan lines.
struct RegionalSeparators
{
    QChar decimalSeparator = u'.';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';

    // Those of QLocale::system(); the defaults above where the locale names none.
    static RegionalSeparators system();
    // The decimal separator alone, for the money of every ready row.
    static QChar systemDecimalSeparator();
};

// The separator a locale's date or time format puts between its fields: the first character that
// is not a letter, a blank, a formatting mark or part of quoted literal text; `fallback` when there
// is none.
QChar separatorInFormat(const QString& format, QChar fallback);
