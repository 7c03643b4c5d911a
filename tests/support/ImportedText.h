#pragma once

#include <QString>
#include <QStringList>

// The scan buffer's text with the date and time taken off the lines that an import converted
// (47 characters, ".00 " from the 25th), since the clock gives them: each such line keeps its
// first 28 characters.
inline QString withoutImportStamps(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.size() == 47 && line.mid(24, 4) == QStringLiteral(".00 "))
            line.truncate(28);
    }
    return lines.join(u'\n');
}
