/*
 * Runs the whole program in the test process through runProgram and judges it by its exit code,
 * the messages it hands to a callback and the lines it leaves in the support log. Each test sets
 * up its own PosTestInstallation first, since the files under that prefix decide how far the start
 * gets. runProgram blocks until the run ends, so whatever must happen while the window is up is
 * queued on a timer before the call. Tests that read the log keep the SupportLog in an inner scope
 * and read the file after that scope has ended.
 */
#include "DialogAnswers.h"
#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"
#include "SupportLogEvents.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "platform/SupportLog.h"
#include "ui/FormMain.h"
#include "ui/ProgramEntry.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Printer Port is present here but as a dword, not as text, which is what brings the "Invalid data
// type" message.
const QByteArray printerPortAsNumber = "Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale]\r\n"
                                       "\"Printer Port\"=dword:00000001\r\n";

// Messages as a real message box shows them: the box runs an event loop of its own until the
// operator closes it, handling whatever the queue holds meanwhile.
struct MessageBoxes
{
    // Notes the text and the state of the main window before the box opens, because events handled
    // inside the box could change what is on screen. The zero timer is queued for the box's own
    // loop, so the box closes by itself and the call returns to the program as it would after a
    // click.
    void show(const OperatorMessage& message)
    {
        texts << message.text;
        windowShownBehind << mainWindowVisible();
        // Set before the nested loop starts and cleared after it ends, so a timer that fires in
        // between can tell a box's loop from the program's own.
        open = true;
        QEventLoop box;
        QTimer::singleShot(0, &box, &QEventLoop::quit);
        box.exec();
        open = false;
    }

    // The run hands the test no pointer to its window, so the window is looked for by type among
    // the top-level widgets. No window yet and a hidden window both give false.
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
    // Qt Test calls this before each test and each data row. They share one log path and count
    // events exactly, so lines left by an earlier run would break the counts.
    void init() { QFile::remove(supportLogPath()); }
    void failedConnectionEndsTheRunWhateverElseStartUpSays_data();
    void failedConnectionEndsTheRunWhateverElseStartUpSays();
    void runEndsWhenTheWindowCloses();
    void firstStartWithoutAnInstallationSaysWhatToDo();
    void anyOneOfTheFilesMakesTheStartTryTheDatabase_data();
    void anyOneOfTheFilesMakesTheStartTryTheDatabase();
    void supportLogFollowsTheRun();

private:
    QString supportLogPath() const { return m_logFolder.filePath(QStringLiteral("support.log")); }

    QTemporaryDir m_logFolder;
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
    // COM19 is mapped to a path under the prefix where the test creates nothing, so the port is
    // known by name but opening it fails.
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
    // The timer also fires inside a box's nested loop, where exit would only end the box, so those
    // ticks are skipped. Outside a box, 99 would come back from runProgram in place of the
    // expected 0.
    connect(&loopWatch, &QTimer::timeout, this, [&] {
        if (!boxes.open)
            QCoreApplication::exit(99);
    });
    loopWatch.start();

    QCOMPARE(runProgram([&](const OperatorMessage& message) { boxes.show(message); }), 0);

    QCOMPARE(boxes.texts.value(0), QStringLiteral("Unable to connect to database"));
    // One message for the connection and one for each extra fault: "and both" gives 1 + 1 + 1 = 3.
    // Checking the size first makes at(1) below valid.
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
    // Queued before runProgram, this waits until the run handles events. Without it the window
    // would stay open and runProgram would not return.
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<TfrmMain*>(widget)) {
                // Read before close(), because the buttons of a closed window are no longer
                // visible. The flag stays false if no main window is found, so the last check
                // covers that too.
                printBayShown = window->Button8->isVisible();
                window->close();
            }
        }
    });

    QCOMPARE(runProgram([&](const OperatorMessage& message) { messages << message.text; }), 0);
    QCOMPARE(messages, QStringList());
    QVERIFY(printBayShown);
}

// Nothing under the prefix: one message names the files looked for and the demo installer, and the
// run ends there, before the journal or the database.
void StartupTest::firstStartWithoutAnInstallationSaysWhatToDo()
{
    PosTestInstallation installation;
    const QString posFolder = installation.prefix() + QStringLiteral("/drive_c/program files");
    QList<OperatorMessage> messages;
    {
        SupportLog log(supportLogPath());
        QCOMPARE(runProgram([&](const OperatorMessage& message) { messages << message; }), 0);
    }

    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text,
             QStringLiteral("No POS installation was found, so the program ends."));
    const QString& details = messages.first().informativeText;
    // Each path must stand on a line of its own: the newlines on both sides keep a longer path
    // from passing as a match.
    for (const QString& file :
         {posFolder + QStringLiteral("/Velmora/Point of Sale/pos.ini"),
          posFolder + QStringLiteral("/Osterlane/Point of Sale/pos.ini"),
          posFolder + QStringLiteral("/Osterlane/Point of Sale/data/posdatafb.fdb")})
        QVERIFY2(details.contains(u'\n' + file + u'\n'), qPrintable(details));
    QVERIFY2(details.contains(QStringLiteral("POS_PREFIX='%1' ").arg(installation.prefix()) +
                              QStringLiteral("scripts/create-demo-pos")),
             qPrintable(details));
    QVERIFY(!QFileInfo::exists(installation.prefix() + QStringLiteral("/stocktake")));
    const QStringList events = supportLogEvents(supportLogPath());
    QCOMPARE(events.size(), 3);
    QVERIFY(events.at(0).startsWith(QStringLiteral("Start: stocktake ")));
    QVERIFY(events.at(1).startsWith(QStringLiteral("Message: No POS installation was found")));
    QCOMPARE(events.at(2), QStringLiteral("End: exit code 0"));
}

void StartupTest::anyOneOfTheFilesMakesTheStartTryTheDatabase_data()
{
    QTest::addColumn<QString>("presentFile");
    const QString pos = QStringLiteral("/drive_c/program files/%1/Point of Sale/");
    QTest::newRow("Velmora settings") << pos.arg(QStringLiteral("Velmora")) + "pos.ini";
    QTest::newRow("Osterlane settings") << pos.arg(QStringLiteral("Osterlane")) + "pos.ini";
    QTest::newRow("default database")
        << pos.arg(QStringLiteral("Osterlane")) + "data/posdatafb.fdb";
}

// One of the three files is enough for the start as it always was: a settings file without a
// database name, or a database file that is no database, both end at "Unable to connect to
// database", and the log says why.
void StartupTest::anyOneOfTheFilesMakesTheStartTryTheDatabase()
{
    QFETCH(QString, presentFile);
    PosTestInstallation installation;
    QDir().mkpath(QFileInfo(installation.prefix() + presentFile).absolutePath());
    // The same bytes serve all three rows: as pos.ini they are settings without Database_Name, and
    // as posdatafb.fdb they are a file that is not a database.
    writeFileBytes(installation.prefix() + presentFile, "[Settings]\r\nUse_Dept_Size=0\r\n");
    QStringList messages;
    {
        SupportLog log(supportLogPath());
        QCOMPARE(runProgram([&](const OperatorMessage& message) { messages << message.text; }), 0);
    }

    QCOMPARE(messages, QStringList{QStringLiteral("Unable to connect to database")});
    const QStringList events = supportLogEvents(supportLogPath());
    const QStringList reasons =
        events.filter(QStringLiteral("Message: Unable to connect to database / "));
    QCOMPARE(reasons.size(), 1);
    // The fixed start, "Message: Unable to connect to database / ", is 41 characters long, so more
    // than 60 means that at least 20 characters of reason follow. The wording of the reason is
    // left open.
    QVERIFY2(reasons.first().size() > 60, qPrintable(reasons.first()));
    QVERIFY(events.filter(QStringLiteral("Ready to count")).isEmpty());
}

// The log of a start, a pass, a question and the end, in order: what support needs to follow the
// run, and no password.
void StartupTest::supportLogFollowsTheRun()
{
    const QByteArray password = "Pa55-in-the-environment";
    const QByteArray previousPassword = qgetenv("ISC_PASSWORD");
    qputenv("ISC_PASSWORD", password);
    // A failed check returns from the test at once, so a guard, not a last line, puts the earlier
    // value back for whatever runs afterwards.
    auto restorePassword = qScopeGuard([&] { qputenv("ISC_PASSWORD", previousPassword); });
    PosTestInstallation installation;
    installation.createDatabase(validationFixtureSql);
    installation.writeDefaultSettings("Allow_Stock_Take_Bay_Print=1\r\n");
    QDir().mkpath(installation.prefix() + QStringLiteral("/drive_c/Temp")); // the dump log's
    QStringList messages;
    // Must exist before the run: closing the window with a count in it asks a question, and the
    // run goes no further until that is answered.
    MessageBoxAnswers quitAnyway(QMessageBox::Discard);
    QTimer::singleShot(0, qApp, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<TfrmMain*>(widget)) {
                // The first line passes and the second is refused, which leaves one ready row and
                // one error row. Only the ready quantity counts, hence a total of 2 and not 3 in
                // the log.
                window->Memo1->setPlainText(scanLine("4001", "12345678", "00002") + u'\n' +
                                            scanLine("4002", "999999999001", "00001"));
                QTest::mouseClick(window->Button4, Qt::LeftButton);
                window->close();
            }
        }
    });
    {
        SupportLog log(supportLogPath());
        QCOMPARE(runProgram([&](const OperatorMessage& message) { messages << message.text; }), 0);
    }

    QCOMPARE(messages, QStringList());
    QCOMPARE(quitAnyway.texts(), QStringList{QStringLiteral(
                                     "There are scans that have not been uploaded. Quit anyway?")});
    // What Qt's offscreen platform warns about is not the program's.
    QStringList events = supportLogEvents(supportLogPath());
    events.removeIf([](const QString& event) { return event.startsWith(QStringLiteral("Qt ")); });
    const QString settingsFile =
        installation.prefix() + QStringLiteral("/drive_c/program files/Osterlane/Point of Sale/"
                                               "pos.ini");
    // Each entry is only the beginning of a log line, so what follows it may vary. Values that
    // depend on the run, such as the process number and the prefix, are filled in here.
    const QStringList expected{
        QStringLiteral("Start: stocktake %1, process %2, POS prefix %3")
            .arg(QStringLiteral(STOCKTAKE_VERSION))
            .arg(QCoreApplication::applicationPid())
            .arg(installation.prefix()),
        QStringLiteral("Settings of OSL from %1 (read): Database_Name=%2, "
                       "Allow_Stock_Take_Bay_Print=1, Print_Bay_Totals_By_Default=0, "
                       "Convert_Harrow_Dene_By_Size=0, Use_Dept_Size=0")
            .arg(settingsFile, installation.databasePath()),
        QStringLiteral("Database %1 opened as user %2, with a password")
            .arg(installation.databasePath(),
                 qEnvironmentVariable("ISC_USER", QStringLiteral("sysdba"))),
        QStringLiteral("Window start-up: started"),
        QStringLiteral("Scanner port (none), printer port (none)"),
        QStringLiteral("Window start-up: done; 0 lines in the buffer, 0 error rows, 0 ready rows, "
                       "total 0"),
        QStringLiteral("Ready to count"),
        QStringLiteral("Validate: started"),
        QStringLiteral("Validate: done; 0 lines in the buffer, 1 error rows, 1 ready rows, "
                       "total 2"),
        QStringLiteral("Question: There are scans that have not been uploaded. Quit anyway? / "
                       "The count holds 0 lines in the scan buffer, 1 error row, 1 ready row and "
                       "a total of 2. Keep for Next Start closes the window and keeps the count: "
                       "the next start brings it back. Discard closes the window and drops all of "
                       "it: none of it is uploaded, and the next start does not bring it back. "
                       "Stay goes on counting. Answer: Discard"),
        QStringLiteral("End: exit code 0"),
    };
    QVERIFY2(events.size() == expected.size(), qPrintable(events.join(u'\n')));
    for (qsizetype index = 0; index < events.size(); ++index)
        QVERIFY2(events.at(index).startsWith(expected.at(index)), qPrintable(events.at(index)));
    // Searches the raw file, not the event list: the Qt lines were dropped from that list, and the
    // comparison above looks only at how each line starts, so a password in either place would go
    // unnoticed there.
    QVERIFY(!readFileBytes(supportLogPath()).contains(password));
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
