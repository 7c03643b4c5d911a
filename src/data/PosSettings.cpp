#include "PosSettings.h"

#include "platform/FixedPaths.h"
#include "platform/Registry.h"

#include <QFileInfo>

SettingsFileChoice chooseSettingsFile()
{
    const QString velmoraFile =
        mapWindowsPath(QStringLiteral("c:\\program files\\Velmora\\Point of Sale\\pos.ini"));
    if (QFileInfo::exists(velmoraFile))
        return {velmoraFile,
                mapWindowsPath(QStringLiteral(
                    "c:\\program files\\Velmora\\Point of Sale\\data\\posdatafb.fdb")),
                QStringLiteral("Velmora")};
    return {mapWindowsPath(QStringLiteral("c:\\program files\\Osterlane\\Point of Sale\\pos.ini")),
            mapWindowsPath(
                QStringLiteral("c:\\program files\\Osterlane\\Point of Sale\\data\\posdatafb.fdb")),
            QStringLiteral("OSL")};
}

QString readPrinterPort(const QString& whichSystem)
{
    // A level that cannot be opened or created is passed over silently; the
    // value is then read from the last level that could be opened.
    RegistryKeyCursor registry(RegistryRoot::CurrentUser);
    registry.openKey(QStringLiteral("Software"), true);
    registry.openKey(whichSystem == QLatin1String("OSL") ? QStringLiteral("Osterlane")
                                                         : QStringLiteral("Velmora"),
                     true);
    registry.openKey(QStringLiteral("Point of Sale"), true);
    const QString printerPort = registry.readString(QStringLiteral("Printer Port"));
    registry.closeKey();
    return printerPort;
}
