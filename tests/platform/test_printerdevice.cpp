/*
 * Checks that text reports reach a printer path as exact bytes, whether the path is a plain file
 * or a terminal line, and that failures are raised with the right message. Most tests call
 * printReport(), which does the whole job in one call. Tests that must act between the steps, or
 * supply their own folder check, use PrinterDevice and call open(), writeLines() and close()
 * themselves. Expected failures are compared by their full text, including the system's wording
 * for the errno value.
 */
#include "FileSizeLimit.h"
#include "LocaleText.h"
#include "PlatformTestHelpers.h"
#include "PseudoTerminalPair.h"
#include "platform/Errors.h"
#include "platform/PrinterDevice.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Counts this process's open descriptors through /proc, so it needs Linux. The listing itself uses
// a descriptor, so the number is only good for comparing two calls.
int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).count();
}

// The empty line in the middle must still come out as a bare CR LF.
const QStringList firstReport{QStringLiteral("Location   :12"), QString(),
                              QStringLiteral("Signed : ___")};
const QByteArray firstReportBytes = "Location   :12\r\n\r\nSigned : ___\r\n";
// In Windows-1252 the first two special characters are the bytes E9 and 80. The Chinese character
// has no byte there and is printed as "?".
const QStringList secondReport{QStringLiteral("Caf\u00e9 \u20ac5.90 \u4e2d")};
// The literal is split because a hex escape takes every hex digit that follows: "\x805" would be
// read as one escape.
const QByteArray secondReportBytes = "Caf\xe9 \x80"
                                     "5.90 ?\r\n";

} // namespace

class PrinterDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void fileHoldsOnlyTheLastReport();
    void fileCutShortHoldsOnlyWhatTheReportGotTo();
    void openingFails_data();
    void openingFails();
    void missingNameIsCreatedOnlyOutsideDeviceFolders_data();
    void missingNameIsCreatedOnlyOutsideDeviceFolders();
    void deviceFileSystemIsRecognised();
    void terminalLineGetsEveryReport_data();
    void terminalLineGetsEveryReport();
    void vanishedTerminalLineRaises();

private:
    // Shared by the tests, which therefore use different file names in it.
    QTemporaryDir m_folder;
};

void PrinterDeviceTest::fileHoldsOnlyTheLastReport()
{
    const QString path = m_folder.filePath(QStringLiteral("receipt.txt"));
    // The old content is longer than either report, so a file opened without being emptied would
    // keep a tail of x.
    writeFileBytes(path, QByteArray(500, 'x'));

    printReport(path, firstReport);
    QCOMPARE(readFileBytes(path), firstReportBytes);
    // The second report is shorter than the first and must replace it, not follow it.
    printReport(path, secondReport);
    QCOMPARE(readFileBytes(path), secondReportBytes);
}

void PrinterDeviceTest::fileCutShortHoldsOnlyWhatTheReportGotTo()
{
    const QString path = m_folder.filePath(QStringLiteral("full-disk.txt"));
    writeFileBytes(path, QByteArray(500, 'x'));
    // Less than the first line needs: ten bytes hold "Location" and two blanks.
    constexpr int roomLeft = 10;
    {
        // The inner block ends the life of the limit before the file is read back. A write across
        // the limit can store the part that fits, and only the next one fails with EFBIG, so the
        // printing code has to go on after a short write to see the error.
        FileSizeLimit limit(roomLeft);
        try {
            printReport(path, firstReport);
            QFAIL("expected a FileError");
        } catch (const FileError& error) {
            QCOMPARE(error.message(), QString("Unable to write to printer device \"%1\". %2")
                                          .arg(path, systemErrorText(EFBIG)));
        }
    }
    QCOMPARE(readFileBytes(path), firstReportBytes.left(roomLeft));
}

void PrinterDeviceTest::openingFails_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("message");

    const QString folder = m_folder.path();
    const QString pipe = m_folder.filePath(QStringLiteral("pipe"));
    // A pipe that already exists serves as well, hence EEXIST is accepted.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 || errno == EEXIST);
    const QString missing = m_folder.filePath(QStringLiteral("no such folder/lp0"));

    QTest::newRow("empty printer port")
        << QString() << "No printer device is set: the POS setting \"Printer Port\" is empty";
    QTest::newRow("a folder")
        << folder
        << QString("Cannot open printer device \"%1\". %2").arg(folder, systemErrorText(EISDIR));
    QTest::newRow("a file in a missing folder")
        << missing
        << QString("Cannot open printer device \"%1\". %2").arg(missing, systemErrorText(ENOENT));
    // Opening a pipe for writing normally waits for a reader. Only a non-blocking open returns at
    // once, with ENXIO.
    QTest::newRow("a named pipe nobody reads, refused without waiting")
        << pipe
        << QString("Cannot open printer device \"%1\". %2").arg(pipe, systemErrorText(ENXIO));
}

void PrinterDeviceTest::openingFails()
{
    QFETCH(QString, device);
    QFETCH(QString, message);

    // Taken before the attempt, so that the comparison at the end shows a descriptor left open on
    // the error path.
    const int descriptorsBefore = openDescriptorCount();
    try {
        printReport(device, firstReport);
        QFAIL("expected a FileError");
    } catch (const FileError& error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
}

void PrinterDeviceTest::missingNameIsCreatedOnlyOutsideDeviceFolders_data()
{
    QTest::addColumn<QString>("printerName"); // below the test's folder
    QTest::addColumn<QString>("createdFile"); // empty when nothing may be created

    QTest::newRow("missing name in an ordinary folder") << "spool/receipt.txt"
                                                        << "spool/receipt.txt";
    QTest::newRow("missing name in a device folder") << "dev/usb/lp0"
                                                     << "";
    // The path text does not contain the device folder's name as a folder, so the check has to
    // work on the resolved folder.
    QTest::newRow("missing name behind a link to a device folder") << "devlink/usb/lp0"
                                                                   << "";
    // The link lies in an ordinary folder, but creating a file through it would put a regular file
    // at dev/usb/lp0. The link's target has to be checked, not just the folder holding the link.
    QTest::newRow("link to a missing name in a device folder") << "spool/printer"
                                                               << "";
}

// The folder test is injected, so that the test's own folder stands for /dev.
void PrinterDeviceTest::missingNameIsCreatedOnlyOutsideDeviceFolders()
{
    QFETCH(QString, printerName);
    QFETCH(QString, createdFile);

    // A fresh folder for each row, so that a file created by one row cannot change the result of
    // another.
    QTemporaryDir root;
    const QDir folder(root.path());
    QVERIFY(folder.mkpath(QStringLiteral("dev/usb")) && folder.mkpath(QStringLiteral("spool")));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("dev")),
                        folder.filePath(QStringLiteral("devlink"))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("dev/usb/lp0")),
                        folder.filePath(QStringLiteral("spool/printer"))));
    // The temporary folder may itself be reached through a link, so the path is resolved before it
    // is compared with resolved folders.
    const QString fakeDeviceRoot = QDir(folder.filePath(QStringLiteral("dev"))).canonicalPath();
    const auto isDeviceFolder = [&](const QString& resolvedFolder) {
        // The added slash keeps siblings out: "devlink" starts with "dev" but does not lie below
        // it.
        return resolvedFolder == fakeDeviceRoot || resolvedFolder.startsWith(fakeDeviceRoot + '/');
    };
    const QString path = folder.filePath(printerName);

    PrinterDevice printer(path, isDeviceFolder);
    if (createdFile.isEmpty()) {
        try {
            printer.open();
            QFAIL("expected a FileError");
        } catch (const FileError& error) {
            QCOMPARE(error.message(), QString("Cannot open printer device \"%1\". %2")
                                          .arg(path, systemErrorText(ENOENT)));
        }
        // The error alone is not enough, since the file could have been created before the
        // failure.
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("dev/usb/lp0"))));
    } else {
        printer.open();
        printer.writeLines(firstReport);
        printer.close();
        QCOMPARE(readFileBytes(folder.filePath(createdFile)), firstReportBytes);
    }
}

void PrinterDeviceTest::deviceFileSystemIsRecognised()
{
    QVERIFY(isOnDeviceFileSystem(QStringLiteral("/dev")));
    QVERIFY(!isOnDeviceFileSystem(QDir(m_folder.path()).canonicalPath()));
    // /dev/shm lies below /dev but is a tmpfs, where files are files.
    if (QFileInfo::exists(QStringLiteral("/dev/shm")))
        QVERIFY(!isOnDeviceFileSystem(QStringLiteral("/dev/shm")));
}

void PrinterDeviceTest::terminalLineGetsEveryReport_data()
{
    QTest::addColumn<QString>("printerOptions");

    QTest::newRow("raw line") << "raw,echo=0";
    // Output processing can turn LF into CR LF, so that CR LF would arrive as CR CR LF. The bytes
    // must arrive unchanged on such a line too.
    QTest::newRow("line with output processing keeps CR LF as it is") << "echo=0";
}

void PrinterDeviceTest::terminalLineGetsEveryReport()
{
    QFETCH(QString, printerOptions);

    PseudoTerminalPair line({.programEndOptions = printerOptions});
    QVERIFY(line.start());
    // On a line the second report follows the first, whereas in a plain file it replaces it.
    printReport(line.programEnd(), firstReport);
    printReport(line.programEnd(), secondReport);

    const QByteArray expected = firstReportBytes + secondReportBytes;
    QCOMPARE(line.receiveAtLeast(expected.size()), expected);
}

void PrinterDeviceTest::vanishedTerminalLineRaises()
{
    PseudoTerminalPair line;
    QVERIFY(line.start());
    PrinterDevice printer(line.programEnd());
    printer.open();
    printer.writeLines(firstReport);
    // Receiving the first report before the line goes away makes sure that the error below belongs
    // to the second report.
    QCOMPARE(line.receiveAtLeast(firstReportBytes.size()), firstReportBytes);

    line.stop(); // the printer is unplugged
    try {
        printer.writeLines(secondReport);
        QFAIL("expected a FileError");
    } catch (const FileError& error) {
        // EIO is what Linux reports for a write to a terminal whose other end has gone.
        QCOMPARE(error.message(), QString("Unable to write to printer device \"%1\". %2")
                                      .arg(line.programEnd(), systemErrorText(EIO)));
    }
}

QTEST_GUILESS_MAIN(PrinterDeviceTest)
#include "test_printerdevice.moc"
