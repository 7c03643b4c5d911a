#include "MainWindowFixture.h"
#include "PseudoTerminalPair.h"
#include "ValidationFixture.h"

#include "scan/ResultGrids.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <csignal>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether thread `threadId` of this process is blocked in write() on a descriptor open on
// `device`: /proc tells which call a thread is in, with its arguments.
bool blockedWritingTo(pid_t threadId, const QString& device)
{
    QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(threadId));
    if (!syscall.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> call = syscall.readAll().split(' ');
    if (call.size() < 2 || call[0] != QByteArray::number(SYS_write))
        return false;
    const int descriptor = int(call[1].toLongLong(nullptr, 16));
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget() == device;
}

} // namespace

// The receipt printer going away under the program.
class PrinterFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_installation.createDatabase(validationFixtureSql);
        m_installation.writeDefaultSettings();
    }

    void printerVanishesInTheMiddleOfAReport();

private:
    qint64 stockTakeRowsOfBay(TDM1& dm, const QString& bay)
    {
        dm.IBQuery1.open(QStringLiteral("select count(*) as found from stock_take where "
                                        "location = ?"),
                         {bay});
        return dm.IBQuery1.fieldAsInteger(QStringLiteral("found"));
    }

    PosTestInstallation m_installation;
};

// The printer line is unplugged while the upload's report is being written to it, the program
// waiting for the printer to take more: "Error Printing", the upload still committed, and the
// window ready for the next upload.
void PrinterFaultsTest::printerVanishesInTheMiddleOfAReport()
{
    MainWindowFixture fixture(m_installation);
    TfrmMain& window = *fixture.window;
    PseudoTerminalPair printer;
    QVERIFY(printer.start());
    window.Printer_COM = printer.programEnd();
    // One bay of thousands of sizes: its report is far more than the line holds while nobody
    // reads the other end, so writing it must wait.
    constexpr int rows = 4000;
    for (int row = 0; row < rows; ++row)
        ResultGrids::AddReadyRow(*window.SGAllGood, QStringLiteral("7"),
                                 QStringLiteral("123456789"), QStringLiteral("S%1").arg(row), "1",
                                 "12.50", "Blue Shirt");
    ResultGrids::writeTotalRow(*window.SGAllGood, rows);
    window.TextBox1->setText(QStringLiteral("Ann"));

    const pid_t windowThread = pid_t(::syscall(SYS_gettid));
    const QString printerDevice = printer.programDevice();
    const pid_t printerLine = pid_t(printer.processId());
    bool unpluggedWhileWriting = false;
    std::unique_ptr<QThread> unplugger(QThread::create([&] {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && !blockedWritingTo(windowThread, printerDevice))
            QThread::usleep(500);
        unpluggedWhileWriting = !deadline.hasExpired();
        ::kill(printerLine, SIGKILL);
    }));
    unplugger->start();
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    QVERIFY(unplugger->wait(60000));
    QVERIFY(unpluggedWhileWriting);

    QCOMPARE(fixture.messages, QStringList{"Error Printing"});
    QCOMPARE(stockTakeRowsOfBay(*fixture.dm, QStringLiteral("7")), qint64(rows));
    QCOMPARE(window.SGAllGood->rowCountValue(), 2);
    QCOMPARE(window.StaticText1->text(), QStringLiteral("0"));
    QCOMPARE(window.TextBox1->text(), QString());

    // The next count goes up and prints as usual.
    window.Printer_COM = m_installation.prefix() + QStringLiteral("/printer.txt");
    window.Memo1->setPlainText(scanLine("8", "12345678", "00002"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    QCOMPARE(fixture.messages, QStringList{"Error Printing"});
    QCOMPARE(stockTakeRowsOfBay(*fixture.dm, QStringLiteral("8")), qint64(1));
    QFile printed(window.Printer_COM);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QVERIFY(printed.readAll().contains("Location   :8\r\n"));
}

QTEST_MAIN(PrinterFaultsTest)
#include "test_printer_faults.moc"
