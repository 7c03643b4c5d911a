#pragma once

#include <QString>

#include <optional>

// How serial port names lead to devices on this system. The port selectors offer names; the
// registry list of serial ports (SERIALCOMM) maps a value's name to its data, the name the
// selectors show.
namespace SerialDevices {

// The device that a SERIALCOMM value stands for: its name when that names a device (the Windows
// shape, "/dev/ttyUSB0"="COM19"), else its data, a device path or a device name ("ttyS0").
QString deviceOfListedPort(const QString& valueName, const QString& data);

// The device of a port name that no SERIALCOMM value lists: a device path itself; nothing for a
// name that is no device here (a Windows name such as "COM19").
std::optional<QString> deviceOfUnlistedPort(const QString& portName);

// One name for one device, so that two names of it (a link and its target) are one port when the
// device is locked by its name.
QString canonicalDevicePath(const QString& device);

} // namespace SerialDevices
