#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which POS product's settings this workstation has. The Velmora file wins
// when it exists; otherwise the Osterlane one is used, present or not.
struct SettingsFileChoice
{
    QString settingsFile;
    QString defaultDatabaseName;
    QString whichSystem;
};

SettingsFileChoice chooseSettingsFile();

// The files a start looks for when none of them exists: both products' settings files and the
// database the settings would default to. Such a prefix holds no POS installation at all (a first
// start), so there is nothing to connect to. Nothing when any of them exists.
struct AbsentInstallation
{
    QStringList settingsFiles;
    QString defaultDatabaseFile;
};
std::optional<AbsentInstallation> absentInstallation();

// The pos.ini of the product named by WhichSystem: the Velmora file for
// "Velmora", the Osterlane one otherwise.
QString settingsFileOf(const QString& whichSystem);

// The printer port device named in the POS product's registry key, creating
// the key's missing levels on the way. Raises "Invalid data type for '%s'"
// when the value is not text.
QString readPrinterPort(const QString& whichSystem);
