/*
 * Drives the main window, built as at start-up over one POS installation and database that the
 * whole run shares. start() writes the settings, builds the window and then attaches a settings
 * dialog to it, so ports and settings that start-up has to find are prepared before it. Tests then
 * act as the operator would, with keys, clicks, a scanner on a pseudo-terminal or a file import,
 * and look at the controls, the grids and the collected messages. Dialogs block the code that
 * opens them, so their answers are arranged beforehand. The last test checks the model behind the
 * grids' views without a window.
 */
#include "DialogAnswers.h"
#include "MainWindowFixture.h"
#include "PseudoTerminalPair.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "ImportedText.h"
#include "IntakeTestHelpers.h"
#include "scan/ResultGrids.h"
#include "ui/CaptionFit.h"
#include "ui/DesignedFont.h"
#include "ui/FixedCellsProxy.h"
#include "ui/frmSetting.h"

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <optional>

using namespace ResultGrids;

// The main window as start-up leaves it: its controls, the F2 key, the port
// opened at start and the scanner's data arriving in the buffer.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test; the tests share this database and the installation around
    // it.
    void initTestCase() { m_installation.createDatabase(validationFixtureSql); }
    // The dialog works on the window's fields, port and selector, so it has to go before the
    // window does. The registry file is removed because the installation stays: ports listed by
    // one test would otherwise be found at the next start.
    void cleanup()
    {
        m_settingsDialog.reset();
        m_fixture.reset();
        QFile::remove(m_installation.prefix() + "/system.reg");
    }

    void controlsHaveTheirCaptionsAndPlaces();
    void counterLooksAsTheStoreKnowsIt();
    void printBayFollowsTheSetting_data();
    void printBayFollowsTheSetting();
    void f2OpensTheSettingsDialogOnce_data();
    void f2OpensTheSettingsDialogOnce();
    void portFailingAtStartLeavesTheRestOfStartUp();
    void scannerDataArrivesAtTheEndOfTheBuffer();
    void importFileOffersThePreviousChoice();
    void longLayoutFileAsksBeforeReplacingTheBuffer_data();
    void longLayoutFileAsksBeforeReplacingTheBuffer();
    void tabLeavesTheBufferAndTheGrids();
    void shiftReturnBreaksTheBuffersLine();
    void f2InAnErrorCellKeepsItsTextAndOpensTheSettings();
    void counterShowsEveryDigit_data();
    void counterShowsEveryDigit();
    void cutCellShowsItsWholeText();
    void counterFitsTheTotalOfAPass();
    void fixedCellsStayWhileTheGridScrolls();
    void fixedCellsFollowTheGridRoutines();

private:
    // Where the view shows a cell of its grid.
    static QModelIndex viewIndex(const QTableView& view, const StringGrid& grid, int column,
                                 int row)
    {
        // The view counts without the heading row, the grid with it: row 1 of the grid is row 0 of
        // the view. The proxy does the conversion. It takes the column first, like the grid's
        // cell(), while index() takes the row first.
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(view.model());
        return proxy->mapFromSource(grid.index(row, column));
    }
    // The window shown and active, as the operator has it.
    TfrmMain& showActiveWindow()
    {
        start();
        TfrmMain& window = *m_fixture->window;
        window.show();
        window.activateWindow();
        // QVERIFY leaves a function with a plain return, which does not compile where a reference
        // has to be returned, so a failure ends the run here.
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the main window did not become active");
        return window;
    }
    void start(const QByteArray& settings = {})
    {
        // Comes before the window, which takes up its settings while it is built.
        m_installation.writeDefaultSettings(settings);
        m_fixture.emplace(m_installation);
        TfrmMain& window = *m_fixture->window;
        // Made after the window because it gets the window's own port and selector. Its messages
        // join those of the window in one list.
        m_settingsDialog = std::make_unique<TFormSetting>(
            window, window.ComPort1, *window.ComComboBox1,
            [this](const QString& message) { m_fixture->messages << message; }, &window);
        window.setSettingsDialog(m_settingsDialog.get());
    }

    // Declared first and so destroyed last, after the window and the dialog that use its files.
    PosTestInstallation m_installation;
    std::optional<MainWindowFixture> m_fixture;
    std::unique_ptr<TFormSetting> m_settingsDialog;
};

void MainWindowTest::controlsHaveTheirCaptionsAndPlaces()
{
    start();
    const TfrmMain& w = *m_fixture->window;
    QCOMPARE(w.windowTitle(), QStringLiteral("frmMain"));
    QCOMPARE(w.size(), QSize(935, 562));
    // Control, caption and place. The caption is compared for push buttons alone; the "0" of the
    // counter is checked in counterLooksAsTheStoreKnowsIt().
    const QList<std::tuple<QWidget*, QString, QRect>> controls{
        {w.Memo1, {}, {8, 35, 298, 518}},
        {w.SGErrorsView, {}, {312, 48, 522, 188}},
        {w.ComComboBox1, {}, {82, 8, 145, 21}},
        {w.Button1, "Upload", {393, 529, 75, 25}},
        {w.Button2, "Clear", {842, 527, 87, 25}},
        {w.SGAllGoodView, {}, {312, 261, 617, 260}},
        {w.Button4, "Validate", {312, 529, 75, 25}},
        {w.Button5, "Recheck Errors", {840, 48, 89, 25}},
        {w.Button6, "Clear Errors", {840, 79, 87, 25}},
        {w.TextBox1, {}, {312, 8, 121, 21}},
        {w.StaticText1, "0", {832, 4, 97, 40}},
        {w.ProgressBar1, {}, {397, 238, 437, 17}},
        {w.Button7, "Import File", {463, 8, 75, 25}},
        {w.Button8, "Print Bay", {544, 8, 87, 25}},
    };
    for (const auto& [control, caption, place] : controls) {
        QCOMPARE(control->geometry(), place);
        if (auto* button = qobject_cast<QPushButton*>(control))
            QCOMPARE(button->text(), caption);
    }
    QStringList labels;
    for (const QLabel* label : w.findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"Select Port", "Errors", "Ready to Import", "Scanner User:"})
        QVERIFY2(labels.contains(QString::fromLatin1(text)), text);

    // The counter and the progress bar are left out, as they are not stops for the Tab key.
    const QList<QWidget*> expectedOrder{w.Memo1,   w.SGErrorsView,  w.ComComboBox1, w.Button1,
                                        w.Button2, w.SGAllGoodView, w.Button4,      w.Button5,
                                        w.Button6, w.TextBox1,      w.Button7,      w.Button8};
    QList<QWidget*> tabOrder;
    // The focus chain is a ring that also holds inner widgets of the views, so others are passed
    // over. If an expected control were missing, the ring would supply repeats until the list is
    // full; the loop still ends and the comparison fails.
    for (QWidget* next = w.Memo1; tabOrder.size() < expectedOrder.size();
         next = next->nextInFocusChain()) {
        if (expectedOrder.contains(next))
            tabOrder << next;
    }
    QCOMPARE(tabOrder, expectedOrder);
    // Errors can be corrected in place, whereas the grid of accepted lines is for reading only.
    QVERIFY(w.SGErrorsView->editTriggers() != QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.SGAllGoodView->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void MainWindowTest::counterLooksAsTheStoreKnowsIt()
{
    start();
    const QLabel& counter = *m_fixture->window->StaticText1;
    QCOMPARE(counter.text(), QStringLiteral("0"));
    QVERIFY(counter.alignment() & Qt::AlignRight);
    QVERIFY(counter.font().bold());
    QCOMPARE(counter.font().pixelSize(), 32); // 24 pt at 96 dpi
    QCOMPARE(counter.frameShape(), QFrame::Box);
    QVERIFY(counter.styleSheet().contains("red"));
    // The window has not been shown, so isVisible() would be false for each control. isHidden()
    // tells whether this one was hidden on purpose.
    QVERIFY(m_fixture->window->ProgressBar1->isHidden());
}

void MainWindowTest::printBayFollowsTheSetting_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("visible");
    QTest::newRow("bay printing allowed") << QByteArray("Allow_Stock_Take_Bay_Print=1\r\n") << true;
    // Adds nothing to the default settings, so this is the case where the setting is not given.
    QTest::newRow("bay printing not allowed") << QByteArray() << false;
}

void MainWindowTest::printBayFollowsTheSetting()
{
    QFETCH(QByteArray, settings);
    start(settings);
    QTEST(!m_fixture->window->Button8->isHidden(), "visible");
}

void MainWindowTest::f2OpensTheSettingsDialogOnce_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("opened");

    for (const char* control :
         {"Memo1", "SGErrorsView", "ComComboBox1", "Button1", "Button2", "SGAllGoodView", "Button4",
          "Button5", "Button6", "TextBox1", "Button7"})
        QTest::newRow(control) << QString::fromLatin1(control) << 1;
    // The button has the focus and F2 is released on it, yet no dialog may open.
    QTest::newRow("Print Bay does not serve F2") << "Button8" << 0;
}

void MainWindowTest::f2OpensTheSettingsDialogOnce()
{
    QFETCH(QString, focus);
    // Button8 has to be visible, or it could not take the focus in its own row.
    start("Allow_Stock_Take_Bay_Print=1\r\n");
    TfrmMain& window = *m_fixture->window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QMap<QString, QWidget*> members{{"Memo1", window.Memo1},
                                          {"SGErrorsView", window.SGErrorsView},
                                          {"ComComboBox1", window.ComComboBox1},
                                          {"Button1", window.Button1},
                                          {"Button2", window.Button2},
                                          {"SGAllGoodView", window.SGAllGoodView},
                                          {"Button4", window.Button4},
                                          {"Button5", window.Button5},
                                          {"Button6", window.Button6},
                                          {"TextBox1", window.TextBox1},
                                          {"Button7", window.Button7},
                                          {"Button8", window.Button8}};
    QWidget* control = members.value(focus);
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());

    int opened = 0;
    QTimer closer;
    // Counts and closes in the same step. Rejecting ends the dialog's event loop, so the key
    // handler can return; a second opening would be counted by a later tick.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (m_settingsDialog->isVisible()) {
            ++opened;
            m_settingsDialog->reject();
        }
    });
    closer.start(10);
    // Held down: repeats arrive as auto-repeat presses and releases.
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), true);
    // A release marked as auto-repeat must not open the dialog. If it did, the real release on the
    // next line would make the count 2.
    QApplication::sendEvent(control, &repeatRelease);
    // Sent with Shift held, so the expected opening also shows that a modifier does not get in the
    // way.
    QTest::keyRelease(control, Qt::Key_F2, Qt::ShiftModifier);
    // The dialog runs modally inside the key handler, so every opening has
    // happened and ended by now.
    QTEST(opened, "opened");
}

void MainWindowTest::portFailingAtStartLeavesTheRestOfStartUp()
{
    // The registry lists COM19 with a device that does not exist, so opening it fails with error
    // 2, the system's "no such file or directory".
    writeSerialPortRegistry(m_installation.prefix(),
                            {registryValueLine("/no/such/scanner", "COM19")});
    start("Allow_Stock_Take_Bay_Print=0\r\n");
    QCOMPARE(m_fixture->messages, QStringList{"Unable to open com port (Error: 2)"});
    // The grids and the bay button are set up although the port failed, so the error must not cut
    // start-up short.
    QCOMPARE(m_fixture->window->SGAllGood->colCount(), 7);
    QCOMPARE(m_fixture->window->SGAllGood->cell(ReadyColumn::Description, 0),
             QStringLiteral("Description"));
    QVERIFY(m_fixture->window->Button8->isHidden());
}

void MainWindowTest::scannerDataArrivesAtTheEndOfTheBuffer()
{
    PseudoTerminalPair line({.folder = m_installation.prefix(), .name = "scanner"});
    QVERIFY(line.start());
    // Has to be there before start(), since the port is looked up and opened during start-up.
    writeSerialPortRegistry(m_installation.prefix(),
                            {registryValueLine(line.programEnd(), "COM19")});
    start();
    TfrmMain& window = *m_fixture->window;
    QVERIFY(window.ComPort1.isOpen());
    window.Memo1->setPlainText(QStringLiteral("typed"));
    QTextCursor cursor = window.Memo1->textCursor();
    // Puts the cursor inside the existing text. Data inserted at the cursor would split "typed";
    // it has to go to the end and leave the cursor at 2.
    cursor.setPosition(2);
    window.Memo1->setTextCursor(cursor);

    // The NUL is added as a single character because a literal would end at it. It is dropped, and
    // the CR and LF around it still make one line break. Byte E9 arrives as é, so the bytes are
    // not read as UTF-8, and the leading CR LF separates the new line from "typed".
    QVERIFY(line.send(QByteArray("\r\n101  12345678      00002\r") + '\0' + "\n102\xe9"));
    QTRY_COMPARE(window.Memo1->toPlainText(),
                 QStringLiteral("typed\n101  12345678      00002\n102é"));
    QCOMPARE(window.Memo1->textCursor().position(), 2);
}

void MainWindowTest::importFileOffersThePreviousChoice()
{
    start();
    TfrmMain& window = *m_fixture->window;
    const QString scanFile = m_installation.prefix() + "/bay101.txt";
    writeFileBytes(scanFile, "101123456789012    2\r\n");

    // Arranged before the click, as the file dialog holds up Button7Click() until it is answered.
    answerFileDialog([&](QFileDialog* dialog) {
        dialog->selectFile(scanFile);
        static_cast<QDialog*>(dialog)->accept(); // public as a QDialog slot
    });
    window.Button7Click();
    const QString imported = window.Memo1->toPlainText();
    // Bay 101, barcode 123456789012 and quantity 2, which is written out as 00002.00. Only the
    // start is compared, because the import adds its own stamp after it.
    QVERIFY2(imported.startsWith("101  123456789012  00002.00 "), qPrintable(imported));

    QString offered;
    answerFileDialog([&](QFileDialog* dialog) {
        // Nothing has been selected in this second dialog yet, so the list holds what the window
        // offered. value(0) gives an empty string if it offered nothing.
        offered = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    window.Button7Click();
    QCOMPARE(offered, scanFile);
    QCOMPARE(window.Memo1->toPlainText(), imported); // cancelled: nothing imported again
}

void MainWindowTest::longLayoutFileAsksBeforeReplacingTheBuffer_data()
{
    QTest::addColumn<QString>("bufferBefore");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("bufferAfter");
    QTest::addColumn<bool>("asked");

    // Lines enough for several blocks of the import, so that the question comes after the
    // first block and the rest of the file still follows.
    QByteArray longFile;
    for (int bay = 10000; bay < 10200; ++bay)
        longFile += QByteArray::number(bay) + "  123456789012  00001.00 07/03/2024 09:05:02\r\n";
    // The buffer uses bare line feeds, so the expected text is the file with its CR LF pairs
    // replaced.
    const QString longText = QString::fromLatin1(longFile).replace("\r\n", "\n");
    const QString unvalidated = QStringLiteral("101  12345678      00002\n102  1234");

    QTest::newRow("lines in the buffer, answered Yes: the file replaces them")
        << unvalidated << longFile << QMessageBox::Yes << longText << true;
    QTest::newRow("lines in the buffer, answered No: nothing imported")
        << unvalidated << longFile << QMessageBox::No << unvalidated << true;
    // The answer would be No, but nobody asks. If the question did appear, the import would be
    // refused and the buffer would stay empty.
    QTest::newRow("empty buffer replaced unasked")
        << QString() << longFile << QMessageBox::No << longText << false;
    // The short layout adds to the buffer and replaces nothing, so there is nothing to ask. Here
    // too an unexpected question would be answered No and show up as a missing line.
    QTest::newRow("short layout adds its lines unasked")
        << unvalidated << QByteArray("101123456789012    2\r\n") << QMessageBox::No
        << unvalidated + "\n101  123456789012  00002.00 \n"
        << false;
}

void MainWindowTest::longLayoutFileAsksBeforeReplacingTheBuffer()
{
    QFETCH(QString, bufferBefore);
    QFETCH(QByteArray, file);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, bufferAfter);
    QFETCH(bool, asked);
    start();
    TfrmMain& window = *m_fixture->window;
    const QString scanFile = m_installation.prefix() + "/scan.txt";
    writeFileBytes(scanFile, file);
    window.Memo1->setPlainText(bufferBefore);

    // Has to exist before the import, which waits for the answer to its question. It also records
    // the texts that were shown.
    const MessageBoxAnswers answers(answer);
    window.importScanFile(scanFile);

    const QStringList question{QStringLiteral(
        "The scan buffer holds lines that have not been validated. Replace them with the file?")};
    QCOMPARE(answers.texts(), asked ? question : QStringList());
    // The stamp that the import adds to short lines depends on the time of the run and is taken
    // out before comparing.
    QCOMPARE(withoutImportStamps(window.Memo1->toPlainText()), bufferAfter);
    QCOMPARE(m_fixture->messages, QStringList());
}

// A text editor would by itself insert a tab character and a table view would move to its next
// cell. Here Tab has to leave both, forwards and backwards, so that the operator can reach the
// buttons from the keyboard.
void MainWindowTest::tabLeavesTheBufferAndTheGrids()
{
    TfrmMain& window = showActiveWindow();
    window.Memo1->setFocus();
    QTRY_VERIFY(window.Memo1->hasFocus());
    QTest::keyClicks(window.Memo1, QStringLiteral("101"));
    QTest::keyClick(window.Memo1, Qt::Key_Tab);
    QTRY_VERIFY(window.SGErrorsView->hasFocus());
    // The typed text is unchanged, so Tab moved the focus without also entering a character.
    QCOMPARE(window.Memo1->toPlainText(), QStringLiteral("101"));
    QTest::keyClick(window.SGErrorsView, Qt::Key_Tab);
    QTRY_VERIFY(window.ComComboBox1->hasFocus());
    QTest::keyClick(window.ComComboBox1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(window.SGErrorsView->hasFocus());
    QTest::keyClick(window.SGErrorsView, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(window.Memo1->hasFocus());
    // Set directly, because the way here by Tab would pass Button1 and Button2.
    window.SGAllGoodView->setFocus();
    QTest::keyClick(window.SGAllGoodView, Qt::Key_Tab);
    QTRY_VERIFY(window.Button4->hasFocus());
}

void MainWindowTest::shiftReturnBreaksTheBuffersLine()
{
    TfrmMain& window = showActiveWindow();
    window.Memo1->setFocus();
    QTest::keyClicks(window.Memo1, QStringLiteral("101"));
    QTest::keyClick(window.Memo1, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(window.Memo1, QStringLiteral("102"));
    // Qt's editors answer Shift+Return with a line separator inside the same block, and
    // toPlainText() shows that as a line break too. The block count is what tells a real new line
    // from it.
    QCOMPARE(window.Memo1->document()->blockCount(), 2);
    QCOMPARE(window.Memo1->toPlainText(), QStringLiteral("101\n102"));
}

void MainWindowTest::f2InAnErrorCellKeepsItsTextAndOpensTheSettings()
{
    TfrmMain& window = showActiveWindow();
    AddErrorRow(*window.SGErrors, "101  ", "12345678      ", "1", "Item Number Is Not Valid");
    // Row 1 is the first line below the headings, where the added error stands.
    const QModelIndex quantity =
        viewIndex(*window.SGErrorsView, *window.SGErrors, ErrorColumn::Quantity, 1);
    window.SGErrorsView->setFocus();
    window.SGErrorsView->setCurrentIndex(quantity);
    window.SGErrorsView->edit(quantity);
    // While a cell is being edited, indexWidget() returns its editor, which is where the
    // operator's keys go.
    QWidget* editor = window.SGErrorsView->indexWidget(quantity);
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    // Selects the old "1", so that the typed 7 replaces it and does not join it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("7"));

    bool opened = false;
    // Queued before the key is sent: the dialog runs inside the key handler, and this call fires
    // in the dialog's event loop and ends it. Without it keyRelease() would not return.
    QTimer::singleShot(0, this, [&] {
        opened = m_settingsDialog->isVisible();
        m_settingsDialog->reject();
    });
    QTest::keyRelease(editor, Qt::Key_F2);
    QVERIFY(opened);
    // The grid already has the 7, so opening the settings stored the unfinished edit and did not
    // discard it.
    QCOMPARE(window.SGErrors->cell(ErrorColumn::Quantity, 1), QStringLiteral("7"));
}

// The totals are the largest with four digits, the smallest with five and the two limits of a
// signed 32-bit number, each with both fonts. That makes eight rows.
void MainWindowTest::counterShowsEveryDigit_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("designedFont");
    for (const bool designedFont : {false, true}) {
        for (const char* total : {"9999", "10000", "2147483647", "-2147483648"})
            QTest::addRow("%s, %s", total, designedFont ? "Tahoma" : "fallback font")
                << QString::fromLatin1(total) << designedFont;
    }
}

// By the rendered text's width against the box: the font the counter ends up with draws the
// whole total inside its frame. The designed font (Tahoma, from fonts-wine) is used when the
// program loaded it; otherwise the fallback, which is wider.
void MainWindowTest::counterShowsEveryDigit()
{
    QFETCH(QString, total);
    QFETCH(bool, designedFont);
    // The font is loaded before start(), so that it is available when the window chooses its own.
    const QList<int> fonts = designedFont ? loadDesignedFont() : QList<int>();
    // Runs on each way out, including a skip or a failed check. A font left loaded would turn
    // later fallback rows into Tahoma rows.
    auto unload = qScopeGuard([&fonts] {
        for (const int font : fonts)
            QFontDatabase::removeApplicationFont(font);
    });
    if (designedFont && fonts.isEmpty())
        QSKIP("fonts-wine is not installed");
    start();
    QLabel& counter = *m_fixture->window->StaticText1;
    // Confirms what the row assumes: Tahoma is in use exactly when this row loaded it. On a
    // machine where the system itself supplies Tahoma, the fallback rows fail here.
    QCOMPARE(QFontInfo(counter.font()).family() == QStringLiteral("Tahoma"), designedFont);
    // Kept from before the first fitting, because fitCaption() may shrink the label's font.
    // Fitting from this copy is what lets a short total return to 32 pixels.
    const QFont designed = counter.font();
    counter.setText(total);
    fitCaption(counter, designed);
    const QFontMetrics metrics(counter.font());
    // A framed QLabel without an indent of its own keeps half the width of an x free beside its
    // text, so that has to fit into the box as well.
    const int indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    QVERIFY2(metrics.horizontalAdvance(total) + indent <= counter.contentsRect().width(),
             qPrintable(QStringLiteral("%1 px in %2 px at %3 px")
                            .arg(metrics.horizontalAdvance(total))
                            .arg(counter.contentsRect().width())
                            .arg(counter.font().pixelSize())));
    // The font gives way, not the box: the counter keeps the place it has on the form.
    QCOMPARE(counter.geometry(), QRect(832, 4, 97, 40));
    // A short total keeps the designed size.
    counter.setText(QStringLiteral("7"));
    fitCaption(counter, designed);
    QCOMPARE(counter.font().pixelSize(), 32);
}

void MainWindowTest::cutCellShowsItsWholeText()
{
    TfrmMain& window = showActiveWindow();
    const QString barcode = QStringLiteral("93000000000171");
    AddErrorRow(*window.SGErrors, "101  ", barcode, "1", "Item Number Is Not Valid");
    QWidget* viewport = window.SGErrorsView->viewport();
    // Sends the tooltip request straight to the viewport, which is where an item view receives it,
    // so no real mouse movement or delay is involved.
    const auto hover = [&](int column) {
        const QPoint centre =
            window.SGErrorsView
                ->visualRect(viewIndex(*window.SGErrorsView, *window.SGErrors, column, 1))
                .center();
        QHelpEvent help(QEvent::ToolTip, centre, viewport->mapToGlobal(centre));
        QApplication::sendEvent(viewport, &help);
    };
    // The 14-digit barcode does not fit its column, so the tooltip has to give it in full.
    hover(ErrorColumn::Barcode);
    QTRY_COMPARE(QToolTip::text(), barcode);
    // The quantity "1" fits, so no tooltip is due and the one from the barcode has to disappear.
    // Qt hides it with a delay, hence the repeated check.
    hover(ErrorColumn::Quantity);
    QTRY_VERIFY(!QToolTip::isVisible());
}

// On a real display the run also leaves a screenshot of the window where STOCKTAKE_SCREENSHOT
// says, taken from the display itself.
void MainWindowTest::counterFitsTheTotalOfAPass()
{
    TfrmMain& window = showActiveWindow();
    // 9999 and 1 add up to 10000, so the counter reaches five digits through a real validation
    // pass and not through text set by the test.
    window.Memo1->setPlainText(scanLine("101", "12345678", "09999") + '\n' +
                               scanLine("101", "12345678", "00001"));
    QTest::mouseClick(window.Button4, Qt::LeftButton);
    QLabel& counter = *window.StaticText1;
    QCOMPARE(counter.text(), QStringLiteral("10000"));
    const QFontMetrics metrics(counter.font());
    QVERIFY(metrics.horizontalAdvance(counter.text()) +
                metrics.horizontalAdvance(QLatin1Char('x')) / 2 <=
            counter.contentsRect().width());
    const QString screenshot = qEnvironmentVariable("STOCKTAKE_SCREENSHOT");
    // Without a file name the test is complete at this point; the rest needs a display that can be
    // captured.
    if (screenshot.isEmpty())
        return;
    // Taken once the display shows the counter as the widget draws it now.
    QImage shown;
    // Compares the captured area with the label as it draws itself. Both are brought to one pixel
    // format first, or equal pictures could count as different.
    const auto displayShowsTheCounter = [&] {
        shown = window.screen()->grabWindow(window.winId()).toImage();
        return shown.copy(counter.geometry()).convertToFormat(QImage::Format_RGB32) ==
               counter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QTRY_VERIFY(displayShowsTheCounter());
    QVERIFY(shown.save(screenshot));
}

void MainWindowTest::fixedCellsStayWhileTheGridScrolls()
{
    TfrmMain& window = showActiveWindow();
    // Far more lines than the 260 pixels of the grid can show, so there is something to scroll.
    for (int row = 1; row <= 60; ++row)
        AddReadyRow(*window.SGAllGood, QString::number(row), "123456789", "M", "1", "1.00",
                    "Shirt");
    QTableView& view = *window.SGAllGoodView;
    view.scrollToBottom();
    QTRY_VERIFY(view.verticalScrollBar()->value() > 0);
    // The headings are the view's header, in view however far the body scrolled.
    QVERIFY(view.horizontalHeader()->isVisible());
    QCOMPARE(view.horizontalHeader()->geometry().top(), view.frameWidth());
    QCOMPARE(view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Location"));
    QCOMPARE(view.model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // Column 0 of the grid sets the width of the vertical header and is no column of the body, so
    // the view's column 0 is the grid's column 1.
    QCOMPARE(view.verticalHeader()->width(), window.SGAllGood->colWidth(0));
    QCOMPARE(view.columnWidth(0), 50);
    QCOMPARE(view.columnWidth(5), 250);
    // The body holds no heading: the first row shown is a counted line.
    const QModelIndex top = view.indexAt(QPoint(1, 1));
    QVERIFY(top.isValid());
    QVERIFY(top.data().toString() != QStringLiteral("Location"));
    // One less than the grid has, because the heading row is the header and not a body row.
    QCOMPARE(view.model()->rowCount(), window.SGAllGood->rowCountValue() - 1);
}

void MainWindowTest::fixedCellsFollowTheGridRoutines()
{
    StringGrid errors(ErrorColumn::Count, 2);
    StringGrid ready(ReadyColumn::Count, 2);
    errors.setEditable(true);
    // Placed over the grid before it is set up, so that the changes of headings, rows and columns
    // below pass through the proxy while the tester watches.
    FixedCellsProxy proxy(&errors, nullptr);
    // Fails the test on any notice that does not match what the model reports.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    SetupGrids(errors, ready);
    QCOMPARE(proxy.columnCount(), 4);
    QCOMPARE(proxy.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Error"));
    AddErrorRow(errors, "101  ", "12345678      ", "1", "Error");
    // Rows added while insertions are held are announced together on release. The view is examined
    // only after that.
    errors.holdRowInsertions();
    AddErrorRow(errors, "102  ", "12345678      ", "2", "Error");
    errors.releaseRowInsertions();
    // The two added lines and the empty row that the grid keeps at its end. After ClearGrid() that
    // one row is what remains.
    QCOMPARE(proxy.rowCount(), 3);
    QCOMPARE(proxy.index(1, 0).data().toString(), QStringLiteral("102  "));
    // An edit in the view reaches the grid's cell.
    QVERIFY(proxy.setData(proxy.index(0, 2), QStringLiteral("5"), Qt::EditRole));
    QCOMPARE(errors.cell(ErrorColumn::Quantity, 1), QStringLiteral("5"));
    // Removes row 1 of the grid, the line for 101, so the line for 102 moves up to row 0 of the
    // proxy.
    DeleteGridRows(errors, 1, 1);
    QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("102  "));
    ClearGrid(errors);
    QCOMPARE(proxy.rowCount(), 1);
    // Clearing takes the headings as well, so SetupGrids() has to follow before the grid is used
    // again. The last two checks show that it restores them without adding a row.
    QCOMPARE(proxy.headerData(0, Qt::Horizontal).toString(), QString());
    SetupGrids(errors, ready);
    QCOMPARE(proxy.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Location"));
    QCOMPARE(proxy.rowCount(), 1);
}

QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
