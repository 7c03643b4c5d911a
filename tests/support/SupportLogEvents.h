#pragma once

#include "TestFiles.h"

#include <QRegularExpression>
#include <QStringList>

// The events of a support log file, each line's time stamp (milliseconds and the offset from UTC)
// checked and taken off; a line without one comes back as "<not a log line: ...>".
inline QStringList supportLogEvents(const QString& path)
{
    static const QRegularExpression logLine(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(?:Z|[+-]\d\d:\d\d) (.+)$)"));
    QStringList events;
    const QList<QByteArray> lines = readFileBytes(path).split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = QString::fromUtf8(lines.at(index));
        if (line.isEmpty() && index == lines.size() - 1)
            break;
        const QRegularExpressionMatch match = logLine.match(line);
        events << (match.hasMatch() ? match.captured(1)
                                    : QStringLiteral("<not a log line: %1>").arg(line));
    }
    return events;
}
