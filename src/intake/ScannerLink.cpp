#include "intake/ScannerLink.h"

#include "intake/SerialPortList.h"
#include "platform/SerialDevices.h"

#include <cerrno>
#include <optional>

namespace {

// The steps of using the port, each with the operator's wording of its failure.
enum class PortStep
{
    Open,
    LineSettings,
    Read
};

QString failureText(PortStep step)
{
    switch (step) {
    case PortStep::Open:
        return QStringLiteral("Unable to open com port");
    case PortStep::LineSettings:
        return QStringLiteral("SetCommState function failed");
    case PortStep::Read:
        return QStringLiteral("Unable to read from com port");
    }
    return {};
}

// QSerialPort keeps only a kind of error; the errno it came from is gone, so each kind stands for
// the errno that gives it. An unknown kind has no code.
std::optional<int> systemCodeOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::OpenError:
        return EBUSY;
    case QSerialPort::UnsupportedOperationError:
        return EINVAL;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        return EIO;
    default:
        return std::nullopt;
    }
}

QString failureMessage(PortStep step, std::optional<int> systemCode)
{
    if (!systemCode)
        return failureText(step);
    return QStringLiteral("%1 (Error: %2)").arg(failureText(step)).arg(*systemCode);
}

QString failureMessage(PortStep step, QSerialPort::SerialPortError error)
{
    return failureMessage(step, systemCodeOf(error));
}

// QSerialPort opens and sets the line in one call; these kinds mean the device itself could not
// be had, any other that it refused its settings.
bool isOpeningError(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::DeviceNotFoundError || error == QSerialPort::PermissionError ||
           error == QSerialPort::OpenError;
}

} // namespace

ScannerLink::ScannerLink(QObject* parent) : QObject(parent)
{
    applyFixedLineSettings();
    m_clock.start();
    connect(&m_port, &QSerialPort::readyRead, this, &ScannerLink::deliverReceivedBytes);
    connect(&m_port, &QSerialPort::errorOccurred, this, &ScannerLink::onPortError);
}

ScannerLink::~ScannerLink()
{
    m_port.close();
}

void ScannerLink::setPort(const QString& portName)
{
    if (portName == m_portName)
        return;
    m_portName = portName;
    if (!m_port.isOpen())
        return;
    m_port.close();
    open();
}

void ScannerLink::setBaudRate(qint32 rate)
{
    if (rate == m_baudRate)
        return;
    m_baudRate = rate;
    if (m_port.isOpen() && !m_port.setBaudRate(rate)) {
        const QSerialPort::SerialPortError error = m_port.error();
        m_port.clearError();
        throw ComPortError(failureMessage(PortStep::LineSettings, error));
    }
}

void ScannerLink::setBaudRateItem(const QString& item)
{
    if (const std::optional<qint32> rate = baudRateOfItem(item, customBaudRate))
        setBaudRate(*rate);
}

QString ScannerLink::settingText(ComSetting setting) const
{
    switch (setting) {
    case ComSetting::Port:
        return m_portName;
    case ComSetting::BaudRate:
        return QString::number(m_baudRate);
    case ComSetting::DataBits:
        return QStringLiteral("8");
    case ComSetting::StopBits:
        return QStringLiteral("1");
    case ComSetting::Parity:
    case ComSetting::FlowControl:
        return QStringLiteral("None");
    }
    return {};
}

void ScannerLink::open()
{
    if (m_port.isOpen())
        return;
    const std::optional<QString> device = devicePathOfPort(m_portName);
    if (!device)
        throw ComPortError(failureMessage(PortStep::Open, ENOENT));
    // QSerialPort locks a device by the path it is given; one device must have one path.
    openDevice(SerialDevices::canonicalDevicePath(*device));
}

void ScannerLink::close()
{
    m_readFailurePending = false;
    m_port.close();
}

// The line settings that never change. QSerialPort applies them to the device at each open.
void ScannerLink::applyFixedLineSettings()
{
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
}

void ScannerLink::openDevice(const QString& devicePath)
{
    m_port.setPortName(devicePath);
    m_port.setBaudRate(m_baudRate); // only recorded while closed; open() sets it on the device
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        m_port.clearError();
        throw ComPortError(
            failureMessage(isOpeningError(error) ? PortStep::Open : PortStep::LineSettings, error));
    }
    m_devicePath = devicePath;
    m_readFailurePending = false;
    // Whatever came before the port was opened belongs to no transfer of this one.
    m_decoder = {};
    m_transfer.restart();
    holdModemLinesOff();
}

// Opening a tty raises DTR and RTS. A device without modem lines (a pseudo-terminal) refuses to
// change them, which leaves nothing to hold off, so that refusal is not a failure.
void ScannerLink::holdModemLinesOff()
{
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    m_port.clearError();
}

void ScannerLink::deliverReceivedBytes()
{
    const QByteArray bytes = m_port.readAll();
    const QString text = m_decoder.decode(bytes);
    if (text.isEmpty())
        return;
    m_transfer.add(text, m_clock.elapsed());
    emit textReceived(text);
}

// A device that went away keeps failing every read, many thousand times a second, until the port
// is closed. The first failure schedules the close; the repeats until then are ignored. The
// close runs from the event loop rather than inside QSerialPort's own notification.
void ScannerLink::onPortError(QSerialPort::SerialPortError error)
{
    const bool deviceLost = error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
    if (!deviceLost || !m_port.isOpen() || m_readFailurePending)
        return;
    m_readFailurePending = true;
    const QString message = failureMessage(PortStep::Read, error);
    QMetaObject::invokeMethod(
        this, [this, message] { abandonAfterReadFailure(message); }, Qt::QueuedConnection);
}

void ScannerLink::abandonAfterReadFailure(const QString& message)
{
    if (!m_readFailurePending || !m_port.isOpen())
        return; // closed, or closed and opened again, before the failure was handled
    m_readFailurePending = false;
    deliverReceivedBytes();
    m_port.close();
    m_port.clearError();
    emit receiveFailed(message, m_transfer);
}
