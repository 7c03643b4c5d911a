#pragma once

#include "intake/ComSettings.h"
#include "intake/ScannerText.h"
#include "intake/ScannerTransfer.h"
#include "platform/Errors.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

// A failure of the serial port, worded as the operator knows it: "Unable to open com port
// (Error: 2)", "SetCommState function failed (Error: 22)".
class ComPortError : public StockTakeError
{
    using StockTakeError::StockTakeError;
};

// The serial link to the batch scanner, the main window's ComPort1: port name "COM19" and 9600
// baud at first, then whatever the program sets; always 8 data bits, no parity, 1 stop bit, no
// flow control, DTR and RTS held off. Received bytes come out as text (ScannerTextDecoder) through
// textReceived.
//
// Port names map to devices by devicePathOfPort(); the device is locked under its canonical path,
// so a link and the /dev/pts name it points to are one port. Failure codes are errno values of
// the failing step: ENOENT (no such device or port name), EACCES (no permission, or held by
// another program), EINVAL (line settings refused), EIO (read failed).
//
// Owns its QSerialPort. Lives on the user-interface thread and is used from there only; the
// signals come from that thread's event loop.
class ScannerLink : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 customBaudRate = 9600; // the rate in force while "Custom" is chosen

    explicit ScannerLink(QObject* parent = nullptr);
    ~ScannerLink() override;

    const QString& port() const { return m_portName; }
    // The same name (exact comparison) changes nothing. Another name is stored; an open port is
    // closed and opened again on it (throws as open() does).
    void setPort(const QString& portName);

    qint32 baudRate() const { return m_baudRate; }
    // A different rate is stored, and set on the device at once when the port is open. Throws
    // "SetCommState function failed" when the open device refuses it; the port stays open at its
    // former rate and the refused rate stays recorded, so the next open fails the same way until
    // another rate is set.
    void setBaudRate(qint32 rate);
    // The rate a baud-rate selector item stands for ("Custom": customBaudRate); text that names no
    // rate leaves the rate as it is.
    void setBaudRateItem(const QString& item);

    // The selector text of a setting's current value ("9600", "8", "None", the port name).
    QString settingText(ComSetting setting) const;

    bool isOpen() const { return m_port.isOpen(); }
    // The canonical device path while open, empty when closed.
    QString devicePath() const { return m_port.isOpen() ? m_devicePath : QString(); }

    // Nothing if open. Opens the port's device exclusively for reading and writing with the line
    // settings. Throws ComPortError and stays closed on failure.
    void open();
    // Nothing if closed. Stops delivering and closes the device.
    void close();

signals:
    // Received characters, in order, to be appended at the end of the scan buffer.
    void textReceived(const QString& text);
    // Reading failed while open (the device went away): the port has been closed, after the
    // bytes received before the failure were delivered; `cut` is what the transfer the failure
    // cut short delivered. Emitted once per failure, from the event loop; a later open() may be
    // tried.
    void receiveFailed(const QString& message, const ScannerTransfer& cut);

private:
    void applyFixedLineSettings();
    void openDevice(const QString& devicePath);
    void holdModemLinesOff();
    void deliverReceivedBytes();
    void onPortError(QSerialPort::SerialPortError error);
    void abandonAfterReadFailure(const QString& message);

    QSerialPort m_port;
    QString m_portName = QStringLiteral("COM19");
    qint32 m_baudRate = 9600;
    QString m_devicePath;
    ScannerTextDecoder m_decoder;
    ScannerTransfer m_transfer;
    QElapsedTimer m_clock;
    bool m_readFailurePending = false;
};
