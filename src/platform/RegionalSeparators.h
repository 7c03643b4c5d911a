#pragma once

#include <QChar>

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
