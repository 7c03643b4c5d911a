#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Serial port names as the port selectors offer them and as the scanner link opens them.
//
// The ports of this workstation are the values under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM in system.reg together with the serial devices
// the system reports. A registry value is either Windows-shaped, its name the device and its data
// the port name ("/dev/ttyUSB0"="COM19"), or a plain entry whose data is the device
// ("ScannerSimulator"="/home/pos/.pos/scanner"). Either way its data is what the selectors show.

// The data of every text value under SERIALCOMM and the device paths of the ports
// QSerialPortInfo lists, sorted as text without regard to case (COM10 before COM2), each name
// once (names that differ only in case count as one; the first kept).
QStringList availablePortNames();

// The device a port name opens, without links resolved:
// 1. a name equal, without regard to case, to the data of a SERIALCOMM value: the value's name
//    when that is an absolute path (the Windows shape), else the data itself, a path or a name
//    under /dev ("ttyS0");
// 2. else a name starting with '/' is a device path;
// 3. else nothing: a Windows name such as "COM19" that no value maps cannot be opened.
std::optional<QString> devicePathOfPort(const QString& portName);
