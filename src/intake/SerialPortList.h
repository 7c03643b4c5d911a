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

// The device a port name opens, without links resolved: for a name equal, without regard to case,
// to the data of a SERIALCOMM value, the device that value stands for; else the name's own device,
// if it names one (SerialDevices).
std::optional<QString> devicePathOfPort(const QString& portName);
