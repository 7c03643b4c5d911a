/*
 * Drives the real main window through Qt's event loop and checks three outcomes: the text in the
 * scan buffer, the events in the support log, and the messages the fixture collected. Tests that
 * need a window write the settings first and only then build the fixture, and those with a scanner
 * also start a pseudo-terminal and write the registry file before that. Serial data, focus changes
 * and read errors arrive through the event loop, so those checks wait with the QTRY macros. Modal
 * boxes block their caller, so whatever answers or rejects them is set up before the step that
 * opens them. The installation and its database are shared by all tests, while window, scanner and
 * log start afresh for each one.
 */
#include "DialogAnswers.h"
#include "ImportedText.h"
#include "IntakeTestHelpers.h"
#include "MainWindowFixture.h"
#include "PseudoTerminalPair.h"
#include "SupportLogEvents.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "platform/SupportLog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// Rejects every dialog a command opens (a file dialog, a bay prompt), from inside its own loop.
class DialogRejecter
{
public:
    DialogRejecter()
    {
        // The timer fires inside the nested loop of a modal dialog, which is the only place code
        // can run while the command waits in it. Each tick rejects one dialog, so a second one
        // opened by the first is met on a later tick. Polling ends when the object is destroyed.
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [] {
            // The active modal widget is null between dialogs and need not be a QDialog; the cast
            // gives null in both cases and the tick does nothing.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        m_poll.start(10);
    }

private:
    QTimer m_poll;
};

} // namespace

// The window as an operator works it: the keys on its buttons, the caret while the scanner
// sends, a transfer cut by an unplugged scanner, and messages that say what happened and what to
// do next. Each message is also shown in its box, which must fit on the screen; with
// STOCKTAKE_SHOTS naming a folder, a picture of each box is saved there.
class OperatorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase(validationFixtureSql); }
    // Tests count events in this file, so one left by an earlier test would spoil the counts. A
    // file that does not exist is no error here.
    void init() { QFile::remove(supportLogPath()); }
    void cleanup()
    {
        // The window goes before the scanner, so that the program's side is gone before the
        // pseudo-terminal it may have open. The registry file goes too, or the next test would
        // start with a COM19 that leads nowhere.
        m_fixture.reset();
        m_scanner.reset();
        QFile::remove(m_installation.prefix() + "/system.reg");
    }

    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void returnInTheBufferStillBreaksTheLine();
    void caretFollowsReceivedText_data();
    void caretFollowsReceivedText();
    void unpluggedScannerLeavesNoTornLine();
    void shortLayoutImportSaysWhereItStopped();
    void quitQuestionSaysWhatIsLost();
    void connectionFailureSaysWhatToCheck();
    void refusedDesktopStartEndsWithItsReason();

private:
    QString supportLogPath() const { return m_installation.prefix() + "/support.log"; }
    TfrmMain& startWindow(const QByteArray& settings = {})
    {
        // Settings must be on disk before the fixture is built, because building it already starts
        // the program's work: connectionFailureSaysWhatToCheck finds its message straight after
        // emplace.
        m_installation.writeDefaultSettings(settings);
        m_fixture.emplace(m_installation);
        TfrmMain& window = *m_fixture->window;
        window.show();
        window.activateWindow();
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // reference; qFatal ends the run instead.
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the main window did not become active");
        return window;
    }
    // The window with its scanner on a pseudo-terminal, the port opened at start.
    TfrmMain& startWindowWithScanner()
    {
        m_scanner.emplace(
            PseudoTerminalPair::Options{.folder = m_installation.prefix(), .name = "scanner"});
        if (!m_scanner->start())
            qFatal("no pseudo-terminal pair");
        // The registry line ties the program's end of the pair to COM19. That end is asked for
        // only after start() has succeeded, and the file must be written before the window opens
        // its port.
        writeSerialPortRegistry(m_installation.prefix(),
                                {registryValueLine(m_scanner->programEnd(), "COM19")});
        return startWindow();
    }
    // Needs at least one message: constLast must not be called on an empty list. Callers compare
    // the message list first.
    OperatorMessage lastMessage() const
    {
        return {m_fixture->messages.constLast(), m_fixture->informativeTexts.constLast()};
    }
    static void checkShownWhole(const OperatorMessage& message, const QString& name);

    // Members are destroyed in reverse order, so the installation, whose folder the scanner and
    // the window use, outlives both.
    PosTestInstallation m_installation;
    std::optional<PseudoTerminalPair> m_scanner;
    std::optional<MainWindowFixture> m_fixture;
};

// The message in its box, as the operator sees it: the box fits on the screen.
void OperatorTest::checkShownWhole(const OperatorMessage& message, const QString& name)
{
    QRect boxFrame;
    QRect screen;
    // The callback runs while the box is open, the only time its frame and screen can be read,
    // since showOperatorMessage comes back after the box is answered.
    MessageBoxAnswers answers(QMessageBox::Ok, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        boxFrame = box->frameGeometry();
        screen = box->screen()->availableGeometry();
        const QString folder = qEnvironmentVariable("STOCKTAKE_SHOTS");
        if (!folder.isEmpty())
            box->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    });
    showOperatorMessage(message);
    // This comes before the size check for a reason: if no box opened, both rectangles would stay
    // empty and 0 <= 0 would pass. A failure in this helper returns only from the helper, so the
    // calling test runs on, though it is marked as failed.
    QCOMPARE(answers.informativeTexts(), QStringList{message.informativeText});
    QVERIFY2(boxFrame.width() <= screen.width() && boxFrame.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 box of %2x%3 on a screen of %4x%5")
                            .arg(name)
                            .arg(boxFrame.width())
                            .arg(boxFrame.height())
                            .arg(screen.width())
                            .arg(screen.height())));
}

void OperatorTest::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Seven captions with three keys each give 21 rows. Qt Test checks the type of each value
    // against its column, hence the casts to int and to KeyboardModifiers.
    for (const char* caption : {"Validate", "Upload", "Recheck Errors", "Clear Errors", "Clear",
                                "Import File", "Print Bay"}) {
        QTest::addRow("Return on %s", caption)
            << caption << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::addRow("keypad Enter on %s", caption)
            << caption << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::addRow("Space on %s", caption)
            << caption << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    }
}

// The key goes where the operator's keys go, to the window, which hands it to the focused
// button; the button's command runs once.
void OperatorTest::returnPressesTheFocusedButton()
{
    QFETCH(QString, caption);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    SupportLog log(supportLogPath());
    TfrmMain& window = startWindow("Allow_Stock_Take_Bay_Print=1\r\n");
    QPushButton* button = nullptr;
    // Captions are compared whole, so "Clear" does not pick the "Clear Errors" button.
    for (QPushButton* candidate : window.findChildren<QPushButton*>())
        if (candidate->text() == caption)
            button = candidate;
    QVERIFY(button);
    button->setFocus();
    // The key is sent to the window, so it would reach another widget if focus had not settled on
    // the button yet.
    QTRY_COMPARE(QApplication::focusWidget(), button);

    // Must exist before the key is sent: a command that opens a modal dialog would otherwise keep
    // keyClick from returning.
    DialogRejecter rejectDialogs;
    QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers);

    // The colon keeps the captions apart in the substring filter: "Clear: started" does not match
    // "Clear Errors: started".
    const QString started = caption + QStringLiteral(": started");
    // The wait ends as soon as the count reaches 1, so it cannot notice a command that runs twice.
    // Pending events are then processed, and the second comparison fails if another start was
    // queued.
    QTRY_COMPARE(supportLogEvents(supportLogPath()).filter(started).size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(supportLogEvents(supportLogPath()).filter(started).size(), 1);
}

void OperatorTest::returnInTheBufferStillBreaksTheLine()
{
    TfrmMain& window = startWindow();
    window.Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window.Memo1);
    QTest::keyClicks(window.Memo1, "101");
    // Return and Enter take the same route through the window as in the button test, so a window
    // that kept these keys for its buttons would show up here as a missing line break.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    QTest::keyClicks(window.Memo1, "102");
    QTest::keyClick(window.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(window.Memo1->toPlainText(), QStringLiteral("101\n102\n"));
}

void OperatorTest::caretFollowsReceivedText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret"); // -1: at the end
    QTest::addColumn<QString>("after");
    const QString received =
        scanLine("101", "12345678", "00001") + u'\n' + scanLine("102", "12345678", "00002") + u'\n';
    const QString typed = scanLine("103", "12345678", "00003");
    QTest::newRow("empty buffer: typed line after the received ones")
        << QString() << -1 << received + typed + u'\n';
    // With the caret at 1 in "100\n", the received lines are appended after the final line break
    // while the typed line and its Return go in after the "1". That splits the old line into "1"
    // plus the typed text, and "00".
    QTest::newRow("caret at the end: typed line after the received ones")
        << "100\n"
        << -1 << "100\n" + received + typed + u'\n';
    QTest::newRow("caret elsewhere: it stays, and the typing goes there")
        << "100\n"
        << 1 << "1" + typed + "\n00\n" + received;
}

// Serial text arrives while the caret stands where the operator left it; then a line is typed.
void OperatorTest::caretFollowsReceivedText()
{
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, after);
    TfrmMain& window = startWindowWithScanner();
    QPlainTextEdit& buffer = *window.Memo1;
    buffer.setPlainText(before);
    QTextCursor cursor = buffer.textCursor();
    // A caret of -1 becomes the length of the text: 4 for "100\n", 0 for the empty buffer.
    cursor.setPosition(caret < 0 ? int(before.size()) : caret);
    buffer.setTextCursor(cursor);
    buffer.setFocus();

    QVERIFY(m_scanner->send("101  12345678      00001\r\n102  12345678      00002\r\n"));
    // The bytes may come in several pieces, so the test waits for the end of the last line. The
    // scanner sends CR LF; the buffer holds a single line feed.
    QTRY_VERIFY(buffer.toPlainText().endsWith(QStringLiteral("00002\n")));
    // characterCount includes the document's closing paragraph separator, so the last caret
    // position is one less. With an empty buffer, two received lines of 24 characters and their
    // line breaks make 50 characters, a count of 51 and a caret at 50.
    QCOMPARE(buffer.textCursor().position(),
             caret < 0 ? buffer.document()->characterCount() - 1 : caret);
    QTest::keyClicks(&buffer, "103  12345678      00003");
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);

    QCOMPARE(buffer.toPlainText(), after);
}

// The cable is pulled in the middle of a line: the torn line leaves the buffer and the message
// says what came; a later transfer starts a line of its own. After the port is picked again, a
// transfer counts its own lines only.
void OperatorTest::unpluggedScannerLeavesNoTornLine()
{
    TfrmMain& window = startWindowWithScanner();
    QPlainTextEdit& buffer = *window.Memo1;
    const QString first = scanLine("101", "12345678", "00001");
    const QString second = scanLine("102", "12345678", "00002");
    // Sent without a line end, which is what makes it torn when the scanner stops.
    const QString torn = QStringLiteral("103  2102001500010 00001.00 14/03");
    QVERIFY(m_scanner->send((first + "\r\n" + second + "\r\n" + torn).toLatin1()));
    // The torn text must be seen in the buffer before the scanner stops; otherwise its absence
    // later would not prove that it was removed.
    QTRY_VERIFY(buffer.toPlainText().endsWith(torn));
    m_scanner->stop();

    // Comparing the whole list also proves that the lost port is reported once, with no other
    // message beside it.
    QTRY_COMPARE(m_fixture->messages,
                 QStringList{QStringLiteral("Unable to read from com port (Error: 5)")});
    QCOMPARE(buffer.toPlainText(), first + u'\n' + second + u'\n');
    const QString explained = m_fixture->informativeTexts.constLast();
    for (const QString& part :
         {QString(u'"' + torn + u'"'), QStringLiteral("taken out"), QStringLiteral("2 whole lines"),
          QString(u'"' + first + u'"'), QString(u'"' + second + u'"'),
          QStringLiteral("Sending the batch again repeats them")})
        QVERIFY2(explained.contains(part), qPrintable(explained));
    checkShownWhole(lastMessage(), QStringLiteral("unplugged-scanner"));

    QVERIFY(m_scanner->start());
    // The signal is emitted by hand because setting the index from code does not emit activated,
    // and here the same entry is picked again.
    emit window.ComComboBox1->activated(window.ComComboBox1->currentIndex());
    QVERIFY(window.ComPort1.isOpen());
    const QString fourth = scanLine("104", "12345678", "00004");
    QVERIFY(m_scanner->send((fourth + "\r\n105  1234").toLatin1()));
    QTRY_VERIFY(buffer.toPlainText().endsWith(QStringLiteral("105  1234")));
    m_scanner->stop();

    QTRY_COMPARE(m_fixture->messages.size(), 2);
    QCOMPARE(buffer.toPlainText(), first + u'\n' + second + u'\n' + fourth + u'\n');
    const QString secondExplained = m_fixture->informativeTexts.constLast();
    // The buffer now holds three whole lines, but only one came after the port was reopened. The
    // text must say 1 and must not quote the first line of the earlier transfer.
    QVERIFY2(secondExplained.contains(QStringLiteral("1 whole line of this transfer")) &&
                 secondExplained.contains(u'"' + fourth + u'"') && !secondExplained.contains(first),
             qPrintable(secondExplained));
}

// A short-layout file whose third line of five holds a bad quantity.
void OperatorTest::shortLayoutImportSaysWhereItStopped()
{
    TfrmMain& window = startWindow();
    const QString path = m_installation.prefix() + "/bay101.txt";
    // The quantity ends in the letter O, not a zero. Each line is 20 characters: bay 101, the
    // 12-digit code 123456789012 and a quantity padded to five.
    const QByteArray badLine = "101123456789012   1O";
    writeFileBytes(path, "101123456789012    1\r\n101123456789012    2\r\n" + badLine +
                             "\r\n101123456789012    4\r\n101123456789012    5\r\n");
    window.importScanFile(path);

    QCOMPARE(m_fixture->messages, QStringList{QStringLiteral("'1O' is not a valid integer value")});
    QCOMPARE(withoutImportStamps(window.Memo1->toPlainText()),
             QStringLiteral("101  123456789012  00001.00 \n101  123456789012  00002.00 \n"));
    const QString explained = m_fixture->informativeTexts.constLast();
    for (const QString& part :
         {QStringLiteral("Line 3 of the file"), QString(u'"' + QString::fromLatin1(badLine) + u'"'),
          QStringLiteral("The 2 lines before it were added"), QStringLiteral("was not imported")})
        QVERIFY2(explained.contains(part), qPrintable(explained));
    checkShownWhole(lastMessage(), QStringLiteral("short-layout-import"));
}

void OperatorTest::quitQuestionSaysWhatIsLost()
{
    TfrmMain& window = startWindow();
    window.Memo1->setPlainText(scanLine("4001", "12345678", "00002") + u'\n' +
                               scanLine("4002", "999999999001", "00001"));
    // The click turns the two lines into the one error row and one ready row that the question
    // counts. The buffer text is then replaced by a single line, so each count in the question has
    // its own source.
    window.Button4Click();
    window.Memo1->setPlainText(scanLine("4003", "12345678", "00001") + u'\n');
    std::optional<QImage> picture;
    // The box is gone once close() returns, so its picture is taken in the callback and written to
    // disk after the checks.
    MessageBoxAnswers stay(QMessageBox::Cancel, [&] {
        if (!qEnvironmentVariableIsEmpty("STOCKTAKE_SHOTS"))
            picture = QApplication::activeModalWidget()->grab().toImage();
    });

    // close() returns false when the window refuses to close, which is what Cancel must lead to.
    QVERIFY(!window.close());

    QCOMPARE(stay.texts(), QStringList{QStringLiteral(
                               "There are scans that have not been uploaded. Quit anyway?")});
    QVERIFY2(stay.informativeTexts().constFirst().contains(
                 QStringLiteral("1 line in the scan buffer, 1 error row, 1 ready row and a total "
                                "of 2")),
             qPrintable(stay.informativeTexts().constFirst()));
    if (picture)
        picture->save(QDir(qEnvironmentVariable("STOCKTAKE_SHOTS")).filePath("quit-anyway.png"));
}

void OperatorTest::connectionFailureSaysWhatToCheck()
{
    const QString missing = m_installation.prefix() + "/gone.fdb";
    // startWindow is not used here, as it would write the default settings and not this path to a
    // database that does not exist.
    m_installation.writeDatabaseSettings(missing);
    m_fixture.emplace(m_installation);

    // value(0) gives an empty string when there is no message, so a missing one fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(m_fixture->messages.value(0), QStringLiteral("Unable to connect to database"));
    const QString explained = m_fixture->informativeTexts.value(0);
    for (const QString& part :
         {missing, QStringLiteral("Database_Name in ") + m_installation.prefix(),
          QStringLiteral("Firebird server"), QStringLiteral("ISC_USER"),
          QStringLiteral("ISC_PASSWORD")})
        QVERIFY2(explained.contains(part), qPrintable(explained));
    // The client's own reason comes first.
    QVERIFY2(explained.section(QStringLiteral("\n\nCheck:"), 0, 0).size() > 20,
             qPrintable(explained));
    checkShownWhole({m_fixture->messages.value(0), explained},
                    QStringLiteral("database-connection"));
}

// What the desktop start hands over when it refused the credentials file: the operator sees it,
// the log has it, and the run ends with 0 before any installation is looked at.
void OperatorTest::refusedDesktopStartEndsWithItsReason()
{
    const QString reason = QStringLiteral(
        "/home/clerk/.config/stocktake/environment not read: users other than its owner and "
        "group may read or write it.\nKeep it for one user with: chmod 600 "
        "'/home/clerk/.config/stocktake/environment'.");
    std::optional<OperatorMessage> shown;
    {
        // The block ends the log object's life before the file is read below, where the last event
        // is expected to be the end of the run.
        SupportLog log(supportLogPath());
        // The callback takes the place of the message box and keeps the message, so nothing blocks
        // here. If it is never called, shown stays empty and the check after the block stops the
        // test before it is dereferenced.
        QCOMPARE(endRefusedDesktopStart(reason,
                                        [&](const OperatorMessage& message) { shown = message; }),
                 0);
    }
    QVERIFY(shown);
    QVERIFY2(shown->informativeText.startsWith(reason), qPrintable(shown->informativeText));
    const QStringList events = supportLogEvents(supportLogPath());
    QCOMPARE(events.filter(QStringLiteral("Message: ") + shown->text).size(), 1);
    QVERIFY(events.filter(QStringLiteral("chmod 600")).size() == 1);
    // No settings event may appear, which shows that the run ended before it read an installation.
    QVERIFY(events.filter(QStringLiteral("Settings of")).isEmpty());
    QVERIFY(events.constLast().startsWith(QStringLiteral("End: exit code 0")));
    checkShownWhole(*shown, QStringLiteral("refused-credentials"));
}

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included here, after the class.
QTEST_MAIN(OperatorTest)
#include "test_operator.moc"
