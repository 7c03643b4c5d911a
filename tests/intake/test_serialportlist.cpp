/*
 * Checks which serial port names are offered for selection and which device path a name resolves
 * to, using a registry written under a test installation's prefix. Ports really present on the
 * machine also appear in the list, so the tests query QSerialPortInfo and allow for them instead
 * of assuming there are none. Qt Test calls init and cleanup around each test function and each
 * data row, so every case works with its own installation object.
 */
#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"

#include "intake/SerialPortList.h"

#include <QSerialPortInfo>
#include <QTest>
#include <memory>

namespace {

QStringList systemPortLocations()
{
    // systemLocation() is the full path, such as /dev/ttyS0, not the short port name, so it
    // compares directly with the entries of the list under test.
    QStringList locations;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        locations.append(info.systemLocation());
    return locations;
}

QStringList withoutSystemPorts(QStringList names)
{
    // Removes every occurrence, which would also hide a port listed twice. The caller therefore
    // counts the system ports separately.
    for (const QString& location : systemPortLocations())
        names.removeAll(location);
    return names;
}

bool isSortedIgnoringCase(const QStringList& names)
{
    // Starting at 1 makes an empty or one-entry list count as sorted. Neighbours that differ only
    // in case are accepted in either order.
    for (qsizetype index = 1; index < names.size(); ++index) {
        if (names.at(index - 1).compare(names.at(index), Qt::CaseInsensitive) > 0)
            return false;
    }
    return true;
}

} // namespace

// Which names the port selectors offer, and which device a name opens.
class SerialPortListTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_installation = std::make_unique<PosTestInstallation>(); }
    void cleanup() { m_installation.reset(); }

    void registeredAndSystemPortsAreListedSortedOnce();
    void withoutSystemRegistryOnlySystemPortsAreListed();
    void devicePathOfPort_data();
    void devicePathOfPort();

private:
    std::unique_ptr<PosTestInstallation> m_installation;
};

void SerialPortListTest::registeredAndSystemPortsAreListedSortedOnce()
{
    // COM2 is registered by two devices, and Com10 repeats COM10 in another case: each must give
    // one entry, in the spelling that came first. The dword value and the blank string must give
    // none.
    writeSerialPortRegistry(m_installation->prefix(),
                            {registryValueLine("\\Device\\Serial1", "COM2"),
                             registryValueLine("\\Device\\Serial2", "COM10"),
                             registryValueLine("\\Device\\Serial0", "com1"),
                             registryValueLine("ScannerSimulator", "/tmp/pos/scanner"),
                             registryValueLine("\\Device\\VCP0", "COM2"),
                             registryValueLine("\\Device\\VCP1", "Com10"),
                             "\"Counted\"=dword:00000003", registryValueLine("Blank", ""),
                             "\"Expandable\"=hex(2):43,00,4f,00,4d,00,33,00,00,00"});
    const QStringList names = availablePortNames();
    // The order is by text, not by number, so COM10 comes before COM2. COM3 stands in none of the
    // plain strings, so it has to come from the hex(2) value.
    QCOMPARE(withoutSystemPorts(names),
             QStringList({"/tmp/pos/scanner", "com1", "COM10", "COM2", "COM3"}));
    for (const QString& location : systemPortLocations())
        QCOMPARE(names.count(location), 1);
    QVERIFY2(isSortedIgnoringCase(names), qPrintable(names.join(u',')));
}

void SerialPortListTest::withoutSystemRegistryOnlySystemPortsAreListed()
{
    // No registry is written here, so the machine's own ports are the whole expected list,
    // possibly an empty one.
    QStringList expected = systemPortLocations();
    std::sort(expected.begin(), expected.end(), [](const QString& left, const QString& right) {
        return left.compare(right, Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(availablePortNames(), expected);
}

void SerialPortListTest::devicePathOfPort_data()
{
    QTest::addColumn<QStringList>("registry");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("devicePath"); // "<none>": cannot be opened

    // Covers both directions of registration: the first entry has a device path as its value name
    // and the port name as its data, while the others have a name or path only in the data.
    const QStringList windowsShape = {
        registryValueLine("/dev/ttyUSB0", "COM19"), registryValueLine("\\Device\\Serial0", "COM1"),
        registryValueLine("Plain", "ttyS3"), registryValueLine("Path", "/tmp/pos/scanner")};
    QTest::newRow("value named by a device maps its port name") << windowsShape << "COM19"
                                                                << "/dev/ttyUSB0";
    QTest::newRow("port name matches without regard to case") << windowsShape << "com19"
                                                              << "/dev/ttyUSB0";
    QTest::newRow("Windows device name in the value: the data under /dev") << windowsShape << "COM1"
                                                                           << "/dev/COM1";
    QTest::newRow("bare device name in the data lies under /dev") << windowsShape << "ttyS3"
                                                                  << "/dev/ttyS3";
    QTest::newRow("registered device path") << windowsShape << "/tmp/pos/scanner"
                                            << "/tmp/pos/scanner";
    QTest::newRow("unregistered device path") << windowsShape << "/dev/ttyACM0"
                                              << "/dev/ttyACM0";
    // COM4 is neither registered nor a path, so there is nothing to open. The unregistered
    // /dev/ttyACM0 above works because it is already a path.
    QTest::newRow("unregistered Windows name") << windowsShape << "COM4"
                                               << "<none>";
    QTest::newRow("no registry at all") << QStringList() << "COM19"
                                        << "<none>";
    QTest::newRow("empty name") << windowsShape << ""
                                << "<none>";
}

void SerialPortListTest::devicePathOfPort()
{
    QFETCH(QStringList, registry);
    QFETCH(QString, portName);
    QFETCH(QString, devicePath);
    // An empty list stands for an absent registry, so nothing is written for it.
    if (!registry.isEmpty())
        writeSerialPortRegistry(m_installation->prefix(), registry);
    // The leading :: is needed because this slot has the same name as the function under test and
    // would hide it.
    QCOMPARE(::devicePathOfPort(portName).value_or(QStringLiteral("<none>")), devicePath);
}

QTEST_GUILESS_MAIN(SerialPortListTest)
#include "test_serialportlist.moc"
