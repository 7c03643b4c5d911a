#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "ui/FormMain.h"
#include "ui/ProgramEntry.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

const QByteArray printerPortAsNumber = "Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale]\r\n"
                                       "\"Printer Port\"=dword:00000001\r\n";

// Messages as a real message box shows them: the box runs an event loop of its own until the
// operator closes it, handling whatever the queue holds meanwhile.
struct MessageBoxes
{
    void show(const OperatorMessage& message)
    {
        texts << message.text;
        windowShownBehind << mainWindowVisible();
        open = true;
        QEventLoop box;
        QTimer::singleShot(0, &box, &QEventLoop::quit);
        box.exec();
        open = false;
    }

    static bool mainWindowVisible()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<TfrmMain*>(widget) && widget->isVisible())
                return true;
        }
        return false;
    }

    QStringList texts;
    QList<bool> windowShownBehind;
    bool open = false;
};

} // namespace

// A whole run of the program: start-up in order, the message loop, the end.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void failedConnectionEndsTheRunWhateverElseStartUpSays_data();
    void failedConnectionEndsTheRunWhateverElseStartUpSays();
    void runEndsWhenTheWindowCloses();
};

void StartupTest::failedConnectionEndsTheRunWhateverElseStartUpSays_data()
{
    QTest::addColumn<bool>("scannerPortFails");
    QTest::addColumn<bool>("printerPortIsNumber");
    QTest::newRow("connection alone") << false << false;
    QTest::newRow("and the scanner port cannot be opened") << true << false;
    QTest::newRow("and Printer Port is not text") << false << true;
    QTest::newRow("and both") << true << true;
}

void StartupTest::failedConnectionEndsTheRunWhateverElseStartUpSays()
{
    QFETCH(bool, scannerPortFails);
    QFETCH(bool, printerPortIsNumber);
    PosTestInstallation installation;
    // Nothing listens on port 1 of the loopback: the connection is refused at once.
    installation.writeDatabaseSettings(QStringLiteral("127.0.0.1/1:/nowhere/pos.fdb"));
    if (scannerPortFails)
        writeSerialPortRegistry(
            installation.prefix(),
            {registryValueLine(installation.prefix() + "/no-such-tty", "COM19")});
    if (printerPortIsNumber)
        writeFileBytes(installation.prefix() + "/user.reg", printerPortAsNumber);

    MessageBoxes boxes;
    // Any turn of the program's own loop (not a box's) means the run went on.
    QTimer loopWatch;
    loopWatch.setInterval(0);
    connect(&loopWatch, &QTimer::timeout, this, [&] {
        if (!boxes.open)
            QCoreApplication::exit(99);
    });
    loopWatch.start();

    QCOMPARE(runProgram([&](const OperatorMessage& message) { boxes.show(message); }), 0);

    QCOMPARE(boxes.texts.value(0), QStringLiteral("Unable to connect to database"));
    QCOMPARE(boxes.texts.size(), 1 + int(scannerPortFails) + int(printerPortIsNumber));
    if (scannerPortFails)
        QCOMPARE(boxes.texts.at(1), QStringLiteral("Unable to open com port (Error: 2)"));
    if (printerPortIsNumber)
        QCOMPARE(boxes.texts.constLast(), QStringLiteral("Invalid data type for 'Printer Port'"));
    // Start-up ran its course: the later messages came from the window's first display.
    for (qsizetype shown = 1; shown < boxes.windowShownBehind.size(); ++shown)
        QVERIFY(boxes.windowShownBehind.at(shown));
    QFile registry(installation.prefix() + "/user.reg");
    QVERIFY(registry.open(QIODevice::ReadOnly));
    QVERIFY(registry.readAll().contains("Software\\Osterlane\\Point of Sale"));
}

void StartupTest::runEndsWhenTheWindowCloses()
{
    PosTestInstallation installation;
    installation.createDatabase(validationFixtureSql);
    installation.writeDefaultSettings("Allow_Stock_Take_Bay_Print=1\r\n");
    QStringList messages;
    bool printBayShown = false;
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<TfrmMain*>(widget)) {
                printBayShown = window->Button8->isVisible();
                window->close();
            }
        }
    });

    QCOMPARE(runProgram([&](const OperatorMessage& message) { messages << message.text; }), 0);
    QCOMPARE(messages, QStringList());
    QVERIFY(printBayShown);
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
