/*
 * Tests the scanner link against real pseudo-terminals: the link opens one end as its port, and
 * the test writes scanner bytes into the other. Every test and data row gets a new installation
 * and a new pair from init(). Received text comes as a signal from the event loop, so the tests
 * wait with QTRY_COMPARE or a signal spy after sending. Line settings are read from the descriptor
 * the link itself holds, and failures to open or configure arrive as ComPortError.
 */
#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"
#include "PseudoTerminalPair.h"

#include "intake/ScannerLink.h"
#include "ui/BufferAppend.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <termios.h>

namespace {

// Everything a link delivered, joined.
class ReceivedText : public QObject
{
public:
    // The connection has this object as its context, so it ends when either the link or the
    // collector is destroyed, in whatever order.
    explicit ReceivedText(ScannerLink& link)
    {
        connect(&link, &ScannerLink::textReceived, this, [this](const QString& text) {
            all += text;
            ++deliveries;
        });
    }
    QString all;
    int deliveries = 0;
};

// Returns the error's message, or <opened> when nothing was thrown, so a comparison with an
// expected message also fails visibly on an unexpected success. After a success the link stays
// open.
QString openFailureOf(ScannerLink& link)
{
    try {
        link.open();
    } catch (const ComPortError& failure) {
        return failure.message();
    }
    return QStringLiteral("<opened>");
}

} // namespace

// The serial link through real pseudo-terminal pairs.
class ScannerLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAsTheMainWindowsPort();
    void receivedBytesArriveAsCharacters();
    void manyPiecesArriveWholeAndInOrder();
    void opensWithTheFixedLineSettings();
    void baudRateSetWhileClosedIsUsedAtOpen();
    void baudRateSetWhileOpenAppliesAtOnce();
    void refusedBaudRateKeepsThePortAndStaysRecorded();
    void openFailures_data();
    void openFailures();
    void linkAndDeviceNameAreOnePort_data();
    void linkAndDeviceNameAreOnePort();
    void registeredNamesOpenTheirDevice_data();
    void registeredNamesOpenTheirDevice();
    void vanishedFarEndFailsOnceAndKeepsTheText();
    void newPortNameMovesAnOpenPort();
    void sameNameLeavesTheOpenPortAlone();
    void closingReleasesTheDevice();

private:
    std::unique_ptr<PosTestInstallation> m_installation;
    std::unique_ptr<PseudoTerminalPair> m_pair;
};

void ScannerLinkTest::init()
{
    // The installation comes first because the pair puts its links into the installation's folder;
    // cleanup() takes them down in the opposite order.
    m_installation = std::make_unique<PosTestInstallation>();
    m_pair = std::make_unique<PseudoTerminalPair>(
        PseudoTerminalPair::Options{.folder = m_installation->prefix(), .name = "scanner"});
    QVERIFY2(m_pair->start(), "socat did not make the pseudo-terminal pair");
}

void ScannerLinkTest::cleanup()
{
    m_pair.reset();
    m_installation.reset();
}

void ScannerLinkTest::startsAsTheMainWindowsPort()
{
    const ScannerLink link;
    QCOMPARE(link.port(), QStringLiteral("COM19"));
    QCOMPARE(link.baudRate(), 9600);
    QVERIFY(!link.isOpen());
}

void ScannerLinkTest::receivedBytesArriveAsCharacters()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    ReceivedText received(link);
    // Lengths are given because the second literal begins with a NUL: nine bytes and then five.
    // The NUL is dropped, CR LF becomes one line feed, and bytes 80, E9 and FF become the
    // characters with the same codes.
    QVERIFY(m_pair->send(QByteArray("101  caf\xE9", 9) + QByteArray("\0\r\n\x80\xFF", 5)));
    QTRY_COMPARE(received.all, QString::fromUtf16(u"101  caf\u00E9\n\u0080\u00FF"));
}

void ScannerLinkTest::manyPiecesArriveWholeAndInOrder()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    ReceivedText received(link);
    QString expected;
    for (int piece = 0; piece < 200; ++piece) {
        const QByteArray line = QByteArray::number(100000 + piece) + "ABCDEFGHIJKLMN00012\r\n";
        // Each 27-byte line is written in two parts, for example 100000A and then the rest. With
        // 200 lines the link must join text across reads without losing, doubling or reordering
        // anything.
        QVERIFY(m_pair->send(line.first(7)));
        QVERIFY(m_pair->send(line.sliced(7)));
        expected += QString::fromLatin1(line.first(line.size() - 2)) + u'\n';
        if (piece % 20 == 0)
            QCoreApplication::processEvents(); // let reads split the stream anywhere
    }
    QTRY_COMPARE(received.all, expected);
}

void ScannerLinkTest::opensWithTheFixedLineSettings()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    QVERIFY(link.isOpen());
    const LineSettings settings = lineSettingsOfOpenDevice(m_pair->programDevice());
    QVERIFY(settings.found);
    // Expected are 9600 baud, eight data bits, no parity, one stop bit and no flow control. With
    // XON/XOFF on, the terminal could take certain scanner bytes for control signals and not
    // deliver them.
    QCOMPARE(settings.speed, unsigned(B9600));
    QCOMPARE(settings.controlFlags & CSIZE, unsigned(CS8));
    QCOMPARE(settings.controlFlags & (PARENB | CSTOPB | CRTSCTS), 0u);
    QCOMPARE(settings.inputFlags & (IXON | IXOFF), 0u);
}

void ScannerLinkTest::baudRateSetWhileClosedIsUsedAtOpen()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.setBaudRate(19200);
    link.open();
    // The speed is read from the opened device and not from the link, which shows that the rate
    // reached the terminal.
    QCOMPARE(lineSettingsOfOpenDevice(m_pair->programDevice()).speed, unsigned(B19200));
}

void ScannerLinkTest::baudRateSetWhileOpenAppliesAtOnce()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    link.setBaudRateItem(QStringLiteral("115200"));
    QCOMPARE(lineSettingsOfOpenDevice(m_pair->programDevice()).speed, unsigned(B115200));
    // A text that is no number falls back to 9600, both in the link and on the open device, which
    // was at 115200 just before.
    link.setBaudRateItem(QStringLiteral("Custom"));
    QCOMPARE(link.baudRate(), 9600);
    QCOMPARE(lineSettingsOfOpenDevice(m_pair->programDevice()).speed, unsigned(B9600));
}

void ScannerLinkTest::refusedBaudRateKeepsThePortAndStaysRecorded()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    ReceivedText received(link);
    const QString refused = QStringLiteral("SetCommState function failed (Error: 22)");
    try {
        // The call throws, yet the link records the zero. The open device keeps its 9600 baud and
        // goes on receiving.
        link.setBaudRate(0);
        QFAIL("a zero rate was accepted");
    } catch (const ComPortError& failure) {
        QCOMPARE(failure.message(), refused);
    }
    QVERIFY(link.isOpen());
    QCOMPARE(lineSettingsOfOpenDevice(m_pair->programDevice()).speed, unsigned(B9600));
    QVERIFY(m_pair->send("still here"));
    QTRY_COMPARE(received.all, QStringLiteral("still here"));

    link.close();
    // Opening applies the recorded zero and fails with the same message. A valid rate has to be
    // set before the port can be opened again.
    QCOMPARE(openFailureOf(link), refused);
    QVERIFY(!link.isOpen());
    link.setBaudRate(4800);
    link.open();
    QCOMPARE(lineSettingsOfOpenDevice(m_pair->programDevice()).speed, unsigned(B4800));
}

void ScannerLinkTest::openFailures_data()
{
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("message");
    const QString noDevice = QStringLiteral("Unable to open com port (Error: 2)");
    QTest::newRow("Windows name that no registry value maps") << "COM19" << noDevice;
    QTest::newRow("empty name") << "" << noDevice;
    QTest::newRow("device path that does not exist") << "/dev/no-such-scanner" << noDevice;
    // The name is found in the registry, but the device it leads to does not exist. The message is
    // the same as for a name that is not registered.
    QTest::newRow("registered name whose device is missing") << "COM5" << noDevice;
    // A plain file can be opened but is no terminal, so this failure comes at the next step, when
    // the line settings are applied.
    QTest::newRow("plain file refuses the line settings")
        << "plain-file" << QStringLiteral("SetCommState function failed (Error: 22)");
}

void ScannerLinkTest::openFailures()
{
    QFETCH(QString, portName);
    QFETCH(QString, message);
    const QString plainFile = m_installation->prefix() + QStringLiteral("/plain-file");
    writeFileBytes(plainFile, "not a terminal");
    writeSerialPortRegistry(m_installation->prefix(),
                            {registryValueLine("/dev/no-such-usb-serial", "COM5")});
    ScannerLink link;
    // The row holds only a placeholder: Qt Test calls the _data function before init(), when this
    // row's installation folder does not exist yet.
    link.setPort(portName == "plain-file" ? plainFile : portName);
    QCOMPARE(openFailureOf(link), message);
    QVERIFY(!link.isOpen());
    // A failed open must leave no trace of the device, even when the file itself could be opened,
    // as with the plain file.
    QVERIFY(link.devicePath().isEmpty());
}

void ScannerLinkTest::linkAndDeviceNameAreOnePort_data()
{
    QTest::addColumn<bool>("linkFirst");
    QTest::newRow("link opened first, then its /dev/pts name") << true;
    QTest::newRow("/dev/pts name opened first, then the link") << false;
}

void ScannerLinkTest::linkAndDeviceNameAreOnePort()
{
    QFETCH(bool, linkFirst);
    ScannerLink first;
    ScannerLink second;
    // Both orders are tried because the port has to be recognized by the device behind the name.
    // Comparing the names as given would miss that the link and its /dev/pts name are the same
    // terminal.
    first.setPort(linkFirst ? m_pair->programEnd() : m_pair->programDevice());
    second.setPort(linkFirst ? m_pair->programDevice() : m_pair->programEnd());
    first.open();
    QCOMPARE(first.devicePath(), m_pair->programDevice());
    QCOMPARE(openFailureOf(second), QStringLiteral("Unable to open com port (Error: 13)"));
    QVERIFY(!second.isOpen());
    QVERIFY(first.isOpen());
}

void ScannerLinkTest::registeredNamesOpenTheirDevice_data()
{
    QTest::addColumn<QString>("valueName");
    QTest::addColumn<QString>("valueData");
    QTest::addColumn<QString>("portName");
    QTest::newRow("Windows shape: the value names the device, its data the port") << "scanner-link"
                                                                                  << "COM7"
                                                                                  << "COM7";
    // The name matches COM7 in spite of its case, but port() must still return com7 as it was set.
    QTest::newRow("port name matched without regard to case") << "scanner-link"
                                                              << "COM7"
                                                              << "com7";
    QTest::newRow("value data is the device path") << "ScannerSimulator"
                                                   << "scanner-link"
                                                   << "scanner-link";
}

void ScannerLinkTest::registeredNamesOpenTheirDevice()
{
    QFETCH(QString, valueName);
    QFETCH(QString, valueData);
    QFETCH(QString, portName);
    // Puts the real link path in place of the placeholder and passes other texts through. The rows
    // cannot hold the path themselves, as the pair is made after they are.
    const auto withLink = [this](const QString& text) {
        return text == "scanner-link" ? m_pair->programEnd() : text;
    };
    // The first value maps a different port, so the lookup has to pick the right entry and not
    // simply the first.
    writeSerialPortRegistry(m_installation->prefix(),
                            {registryValueLine("Serial0", "COM1"),
                             registryValueLine(withLink(valueName), withLink(valueData))});
    ScannerLink link;
    link.setPort(withLink(portName));
    link.open();
    QCOMPARE(link.devicePath(), m_pair->programDevice());
    QCOMPARE(link.port(), withLink(portName));
    ReceivedText received(link);
    QVERIFY(m_pair->send("101"));
    QTRY_COMPARE(received.all, QStringLiteral("101"));
}

void ScannerLinkTest::vanishedFarEndFailsOnceAndKeepsTheText()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    QPlainTextEdit buffer; // the scan buffer keeps what arrived before the failure
    connect(&link, &ScannerLink::textReceived, &buffer,
            [&buffer](const QString& text) { appendToEnd(buffer, text); });
    // The spy is attached before the far end goes away, so it counts each failure from the start.
    QSignalSpy failures(&link, &ScannerLink::receiveFailed);
    QVERIFY(m_pair->send("101  ABC  00012\r\n"));
    QTRY_COMPARE(buffer.toPlainText(), QStringLiteral("101  ABC  00012\n"));

    m_pair->stop();
    QVERIFY(failures.wait());
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.first().first().toString(),
             QStringLiteral("Unable to read from com port (Error: 5)"));
    // The link closes itself on a read failure, which is what keeps the failure from repeating.
    QVERIFY(!link.isOpen());
    // A device that went away fails every read until it is closed: no second message may come.
    QTest::qWait(100);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(buffer.toPlainText(), QStringLiteral("101  ABC  00012\n"));

    QVERIFY(m_pair->start()); // the scanner is plugged in again
    // The port name is still set, and opening resolves it again, so the recreated device is found.
    // The text connection also outlasts the failure: 102 lands after the kept line.
    link.open();
    QVERIFY(m_pair->send("102"));
    QTRY_COMPARE(buffer.toPlainText(), QStringLiteral("101  ABC  00012\n102"));
}

void ScannerLinkTest::newPortNameMovesAnOpenPort()
{
    PseudoTerminalPair other({.folder = m_installation->prefix(), .name = "other"});
    QVERIFY(other.start());
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    ReceivedText received(link);
    // Setting another name on an open link moves it at once, without a call to open().
    link.setPort(other.programEnd());
    QVERIFY(link.isOpen());
    QCOMPARE(link.devicePath(), other.programDevice());
    QVERIFY(other.send("from the new port"));
    QTRY_COMPARE(received.all, QStringLiteral("from the new port"));
    ScannerLink formerPortUser;
    formerPortUser.setPort(m_pair->programEnd());
    // Opening would throw if the first link still held this device, as
    // linkAndDeviceNameAreOnePort() shows.
    formerPortUser.open(); // the old device is no longer held
}

void ScannerLinkTest::sameNameLeavesTheOpenPortAlone()
{
    ScannerLink link;
    link.setPort(m_pair->programEnd());
    link.open();
    // A second open() on an open link does nothing; it must not be refused because the link itself
    // holds the device. Setting the same name again does not close the port either.
    link.open();
    link.setPort(m_pair->programEnd());
    QVERIFY(link.isOpen());
    QCOMPARE(link.devicePath(), m_pair->programDevice());
}

void ScannerLinkTest::closingReleasesTheDevice()
{
    auto first = std::make_unique<ScannerLink>();
    first->setPort(m_pair->programEnd());
    first->open();
    first->close();
    // Closing a closed link is allowed and has no effect.
    first->close();
    QVERIFY(!first->isOpen());
    ScannerLink second;
    second.setPort(m_pair->programEnd());
    second.open();
    second.close();
    first->open();
    first.reset(); // destroying an open link closes it
    // Throws, and so fails the test, if the destroyed link had left the device in use.
    second.open();
    QVERIFY(second.isOpen());
}

// The QPlainTextEdit above is a widget and needs the application object with a user interface that
// this macro creates.
QTEST_MAIN(ScannerLinkTest)
#include "test_scannerlink.moc"
