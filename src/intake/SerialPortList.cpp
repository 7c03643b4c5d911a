/*
 * Merges two sources of serial ports, the registry and the system's own list, for the selectors,
 * and resolves a chosen name back to a device. Both directions read the registry afresh on each
 * call, so a changed entry counts at the next call.
 */
#include "intake/SerialPortList.h"

#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/SerialDevices.h"

#include <QSerialPortInfo>
#include <algorithm>

namespace {

struct RegisteredPort
{
    QString valueName;
    QString data;
};

// The text values under SERIALCOMM; values of other types and empty ones name no port.
QList<RegisteredPort> registeredPorts()
{
    RegistryKeyCursor registry(RegistryRoot::LocalMachine);
    if (!registry.openKey(QStringLiteral("HARDWARE\\DEVICEMAP\\SERIALCOMM"), false))
        return {};
    QList<RegisteredPort> ports;
    for (const QString& name : registry.valueNames()) {
        // The catch sits inside the loop so that one value of the wrong type is skipped without
        // losing the rest.
        try {
            const QString data = registry.readString(name);
            if (!data.isEmpty())
                ports.append({name, data});
        } catch (const RegistryError&) {
        }
    }
    return ports;
}

bool lessIgnoringCase(const QString& left, const QString& right)
{
    return left.compare(right, Qt::CaseInsensitive) < 0;
}

bool sameIgnoringCase(const QString& left, const QString& right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList availablePortNames()
{
    QStringList names;
    for (const RegisteredPort& port : registeredPorts())
        names.append(port.data);
    // Added after the registry names, so a registry spelling wins over a system one that differs
    // only in case.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.append(info.systemLocation());
    // A stable sort keeps the first of names that differ only in case next to each other.
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    // unique drops only neighbours, so it depends on the sort using the same case rule.
    names.erase(std::unique(names.begin(), names.end(), sameIgnoringCase), names.end());
    return names;
}

std::optional<QString> devicePathOfPort(const QString& portName)
{
    if (portName.isEmpty())
        return std::nullopt;
    // Registry entries come first, so a listed name is never treated as a device name of its own.
    for (const RegisteredPort& port : registeredPorts()) {
        if (sameIgnoringCase(port.data, portName))
            return SerialDevices::deviceOfListedPort(port.valueName, port.data);
    }
    return SerialDevices::deviceOfUnlistedPort(portName);
}
