#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

// system.reg under `prefix` with these lines ("\"Serial0\"=\"COM1\"") as the values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, as the demo installation writes it.
inline void writeSerialPortRegistry(const QString& prefix, const QStringList& valueLines)
{
    QByteArray text = "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n";
    for (const QString& line : valueLines)
        text += line.toUtf8() + "\r\n";
    writeFileBytes(prefix + QStringLiteral("/system.reg"), text);
}

// A registry value line: "name"="data" with the .reg escapes.
inline QString registryValueLine(QString name, QString data)
{
    const auto escaped = [](QString text) {
        return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    };
    return u'"' + escaped(name) + QStringLiteral("\"=\"") + escaped(data) + u'"';
}
