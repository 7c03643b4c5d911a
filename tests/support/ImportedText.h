#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Scan lines as a scanner or a scan file carries them: each ended by CR LF, one byte a character.
inline QByteArray scanFileBytes(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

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
