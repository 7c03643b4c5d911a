/*
 * Turns serial port names into device paths, taking a name for a device only when it starts with
 * '/'.
 */
#include "platform/SerialDevices.h"

#include <QFileInfo>

namespace SerialDevices {

namespace {

bool isDevicePath(const QString& name)
{
    return name.startsWith(u'/');
}

} // namespace

QString deviceOfListedPort(const QString& valueName, const QString& data)
{
    if (isDevicePath(valueName))
        return valueName;
    // A bare name gets the device folder: "ttyS0" becomes "/dev/ttyS0".
    return isDevicePath(data) ? data : QStringLiteral("/dev/") + data;
}

std::optional<QString> deviceOfUnlistedPort(const QString& portName)
{
    if (isDevicePath(portName))
        return portName;
    return std::nullopt;
}

QString canonicalDevicePath(const QString& device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so an absent device keeps its
    // given name.
    return canonical.isEmpty() ? device : canonical;
}

} // namespace SerialDevices
