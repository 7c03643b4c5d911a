/*
 * Finds which of two POS products this workstation has, and derives the file paths and the
 * registry key that go with it. chooseSettingsFile looks for the first product's pos.ini and
 * otherwise falls back to the second. The whichSystem it returns is the name settingsFileOf and
 * readPrinterPort accept to reach that product's own settings.
 */
#include "PosSettings.h"

#include "platform/FixedPaths.h"
#include "platform/Registry.h"

#include <QFileInfo>

namespace {

const QString velmora = QStringLiteral("Velmora");
const QString osterlane = QStringLiteral("Osterlane");

QString installationPath(const QString& vendor, const QString& file)
{
    return mapWindowsPath(
        QStringLiteral("c:\\program files\\%1\\Point of Sale\\%2").arg(vendor, file));
}

} // namespace

SettingsFileChoice chooseSettingsFile()
{
    const QString databaseFile = QStringLiteral("data\\posdatafb.fdb");
    const QString velmoraFile = settingsFileOf(velmora);
    if (QFileInfo::exists(velmoraFile))
        return {velmoraFile, installationPath(velmora, databaseFile), velmora};
    // "OSL" is a system name, not a folder: settingsFileOf sends every name but the first
    // product's to the second product's folder.
    return {settingsFileOf(QStringLiteral("OSL")), installationPath(osterlane, databaseFile),
            QStringLiteral("OSL")};
}

std::optional<AbsentInstallation> absentInstallation()
{
    const SettingsFileChoice choice = chooseSettingsFile();
    const QStringList settingsFiles{settingsFileOf(velmora), settingsFileOf(osterlane)};
    // The database is tested last; by then neither pos.ini was found.
    for (const QString& file : settingsFiles + QStringList{choice.defaultDatabaseName}) {
        if (QFileInfo::exists(file))
            return std::nullopt;
    }
    return AbsentInstallation{settingsFiles, choice.defaultDatabaseName};
}

QString settingsFileOf(const QString& whichSystem)
{
    return installationPath(whichSystem == velmora ? velmora : osterlane,
                            QStringLiteral("pos.ini"));
}

QString readPrinterPort(const QString& whichSystem)
{
    // A level that cannot be opened or created is passed over silently; the
    // value is then read from the last level that could be opened.
    RegistryKeyCursor registry(RegistryRoot::CurrentUser);
    registry.openKey(QStringLiteral("Software"), true);
    // Only "OSL" selects the second product's key here; any other name takes the first one's, the
    // reverse of the fallback in settingsFileOf.
    registry.openKey(whichSystem == QLatin1String("OSL") ? QStringLiteral("Osterlane")
                                                         : QStringLiteral("Velmora"),
                     true);
    registry.openKey(QStringLiteral("Point of Sale"), true);
    const QString printerPort = registry.readString(QStringLiteral("Printer Port"));
    registry.closeKey();
    return printerPort;
}
