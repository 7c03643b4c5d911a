#pragma once

#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstring>

// Expected texts that depend on the system's locale, taken from it, so that the tests hold in
// any locale (CTest runs them under C.UTF-8 and again under de_DE.UTF-8).

// What the system says for an errno value, in the current locale.
inline QString systemErrorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The text with its money amounts ("12.50", "0.12") written with the system's decimal separator,
// as the grids and reports show them.
inline QString withSystemDecimals(QString text)
{
    static const QRegularExpression amount(QStringLiteral("(\\d)\\.(\\d\\d)(?!\\d)"));
    return text.replace(amount, QStringLiteral("\\1") + QLocale::system().decimalPoint() +
                                    QStringLiteral("\\2"));
}

inline QStringList withSystemDecimals(QStringList lines)
{
    for (QString& line : lines)
        line = withSystemDecimals(line);
    return lines;
}
