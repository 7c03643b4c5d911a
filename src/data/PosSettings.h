#pragma once

#include <QString>

// Which POS product's settings this workstation has. The Velmora file wins
// when it exists; otherwise the Osterlane one is used, present or not.
struct SettingsFileChoice
{
    QString settingsFile;
    QString defaultDatabaseName;
    QString whichSystem;
};

SettingsFileChoice chooseSettingsFile();

// The pos.ini of the product named by WhichSystem: the Velmora file for
// "Velmora", the Osterlane one otherwise.
QString settingsFileOf(const QString& whichSystem);

// The printer port device named in the POS product's registry key, creating
// the key's missing levels on the way. Raises "Invalid data type for '%s'"
// when the value is not text.
QString readPrinterPort(const QString& whichSystem);
