/*
 * Builds the scanner settings dialog over a temporary POS installation and checks what it shows,
 * what it writes to pos.ini and what it passes on to the serial port and the main window's port
 * selector. init() gives each test a new installation with three listed ports and no pos.ini, and
 * DialogFixture then stands in for the main window. The dialog reads the settings when it is
 * created and again when it is shown, so the moment at which a test writes pos.ini or sets the
 * port decides which of the two readings it examines. Files are compared byte for byte, since the
 * text around the scanner's values has to survive.
 */
#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"
#include "PseudoTerminalPair.h"

#include "data/PosSettings.h"
#include "intake/ScannerLink.h"
#include "intake/ScannerSettings.h"
#include "ui/ComComboBox.h"
#include "ui/frmSetting.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <termios.h>

namespace {

// The main window's side of the dialog: its fields, serial port and port selector, and the
// messages the operator would see.
class DialogFixture
{
public:
    // Build it after the ports are listed: the main selector takes up the link's port here, and
    // can show it only if the list has it.
    explicit DialogFixture(const QString& whichSystem = QStringLiteral("OSL"))
    {
        fields.WhichSystem = whichSystem;
        mainPorts.showSettingOf(link);
    }

    // Kept apart from the constructor so that a test can set the link or the main selector first.
    // The returned reference holds until the next call, which replaces the dialog.
    TFormSetting& create()
    {
        dialog = std::make_unique<TFormSetting>(
            fields, link, mainPorts, [this](const QString& message) { messages << message; });
        return *dialog;
    }

    // The six values in the order of the section: ComPort, BaudRate, Parity, StopBits,
    // FlowControl, Databits.
    QStringList shownValues() const
    {
        // Needs create() to have run, since there is no dialog before it. The numbers of the
        // controls follow the form and not the section, hence the mixed order.
        return {dialog->ComComboBox5->value(), dialog->ComComboBox1->value(),
                dialog->ComComboBox4->value(), dialog->ComComboBox6->value(),
                dialog->ComComboBox3->value(), dialog->ComComboBox2->value()};
    }

    // Only WhichSystem is set; it decides which system's pos.ini the dialog uses.
    PosSettingsFields fields;
    ScannerLink link;
    ComComboBox mainPorts{ComSetting::Port};
    // Stays empty unless the dialog reports something, so tests also use it to show that nothing
    // went wrong.
    QStringList messages;
    // Declared last and so destroyed first, while the fields, the link and the selector it was
    // given, and the messages its callback adds to, still exist.
    std::unique_ptr<TFormSetting> dialog;
};

QString osterlaneFile()
{
    // Worked out at each call, because the installation changes from test to test.
    return settingsFileOf(QStringLiteral("OSL"));
}

} // namespace

// The scanner settings dialog on the offscreen platform, reading and writing a real pos.ini.
class FormSettingTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each of its data
    // rows, so rows do not see one another's files.
    void init();
    void cleanup();

    void windowIsTheDesignedForm();
    void controlsAreWhereTheFormPlacesThem_data();
    void controlsAreWhereTheFormPlacesThem();
    void tabKeyVisitsTheControlsInOrder();
    void creationShowsStoredOrPortValues_data();
    void creationShowsStoredOrPortValues();
    void whichSystemChoosesTheFile_data();
    void whichSystemChoosesTheFile();
    void creationPassesTheBaudRateToThePort_data();
    void creationPassesTheBaudRateToThePort();
    void displayShowsMainPortUnlessAListedPortIsStored_data();
    void displayShowsMainPortUnlessAListedPortIsStored();
    void displayAppliesTheStoredRateToTheOpenPort();
    void okWritesTheSectionInItsOrder();
    void okReplacesValuesInPlace();
    void okStoresThePortAsItsItemReads();
    void okShowsThePortInTheMainSelectorOnly();
    void okWritesEmptyTextForNothingSelected();
    void failedWriteIsShownAndChangesNothing_data();
    void failedWriteIsShownAndChangesNothing();
    void closeBoxStoresNothing();
    void dialogHasNoKeysOfItsOwn();

private:
    // Not among the slots, or Qt Test would run it as a test.
    void listPorts(const QStringList& ports);

    std::unique_ptr<PosTestInstallation> m_installation;
};

void FormSettingTest::init()
{
    m_installation = std::make_unique<PosTestInstallation>();
    // COM9 is there for the default Com9 and COM19 for the link's own port; COM1 is a third choice
    // that neither of them selects.
    listPorts({"COM1", "COM9", "COM19"});
    // Makes the folder but not the file: a test starts without pos.ini, and OK is able to create
    // it.
    QDir().mkpath(QFileInfo(osterlaneFile()).absolutePath());
}

void FormSettingTest::cleanup()
{
    // Ends the old installation before the next init(). Assignment there would build the new one
    // first and destroy the old one after it.
    m_installation.reset();
}

// Replaces the earlier list, so a test can narrow down what init() wrote. "COM1" becomes the
// registry value \Device\COM1 with the data COM1.
void FormSettingTest::listPorts(const QStringList& ports)
{
    QStringList values;
    for (const QString& port : ports)
        values << registryValueLine(QStringLiteral("\\Device\\") + port, port);
    writeSerialPortRegistry(m_installation->prefix(), values);
}

void FormSettingTest::windowIsTheDesignedForm()
{
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("FormSetting"));
    QCOMPARE(dialog.size(), QSize(268, 249));
    QCOMPARE(dialog.font().family(), QStringLiteral("Tahoma"));
    // pixelSize() gives -1 for a font set in points, so this also checks that the size is fixed in
    // pixels and does not vary with the display's resolution.
    QCOMPARE(dialog.font().pixelSize(), 11);
    QVERIFY(dialog.minimumSize() != dialog.maximumSize()); // sizable
    QVERIFY(
        dialog.windowFlags().testFlags(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    QCOMPARE(dialog.Button1->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.Button1->geometry(), QRect(96, 200, 75, 25));
    // QDialog makes its push buttons automatic defaults unless told otherwise, and Return in a
    // selector would then press OK. dialogHasNoKeysOfItsOwn() checks the effect.
    QVERIFY(!dialog.Button1->isDefault());
    QVERIFY(!dialog.Button1->autoDefault());
}

// The rows stand 27 pixels apart, and each label begins 3 pixels below the top of its selector: 24
// and 27, 51 and 54, down to 159 and 162.
void FormSettingTest::controlsAreWhereTheFormPlacesThem_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("labelPlace");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("baud rate") << "ComComboBox1" << 24 << "Baud Rate" << QPoint(26, 27)
                               << QStringList{"Custom", "110",    "300",    "600",
                                              "1200",   "2400",   "4800",   "9600",
                                              "14400",  "19200",  "38400",  "56000",
                                              "57600",  "115200", "128000", "256000"};
    QTest::newRow("data bits") << "ComComboBox2" << 51 << "Data Bits" << QPoint(33, 54)
                               << QStringList{"5", "6", "7", "8"};
    QTest::newRow("flow control") << "ComComboBox3" << 78 << "Flow Control" << QPoint(16, 81)
                                  << QStringList{"Hardware", "Software", "None", "Custom"};
    QTest::newRow("parity") << "ComComboBox4" << 105 << "Parity" << QPoint(48, 108)
                            << QStringList{"None", "Odd", "Even", "Mark", "Space"};
    // Ordered as text and not by number or by the order of listing: COM19 comes before COM9
    // because '1' sorts before '9'.
    QTest::newRow("port") << "ComComboBox5" << 132 << "Com Port" << QPoint(32, 135)
                          << QStringList{"COM1", "COM19", "COM9"};
    QTest::newRow("stop bits") << "ComComboBox6" << 159 << "Stop Bits" << QPoint(34, 162)
                               << QStringList{"1", "1.5", "2"};
}

void FormSettingTest::controlsAreWhereTheFormPlacesThem()
{
    QFETCH(QString, selector);
    QFETCH(int, top);
    QFETCH(QString, caption);
    QFETCH(QPoint, labelPlace);
    QFETCH(QStringList, items);
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    // Searches by object name, so the controls must keep the names used in the data rows.
    const auto* control = dialog.findChild<ComComboBox*>(selector);
    QVERIFY(control);
    QCOMPARE(control->geometry(), QRect(96, top, 145, 21));
    QStringList shownItems;
    for (int index = 0; index < control->count(); ++index)
        shownItems << control->itemText(index);
    // The port selector may hold items that are not COM names. Those are left out, as the expected
    // list covers just the ports written by init().
    if (control->setting() == ComSetting::Port)
        shownItems = shownItems.filter(QStringLiteral("COM"));
    QCOMPARE(shownItems, items);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    // Finds the label through its buddy, which also proves that the label is tied to the right
    // selector. The check for end() has to precede the two comparisons that dereference it.
    const auto label = std::find_if(labels.begin(), labels.end(),
                                    [&](const QLabel* each) { return each->buddy() == control; });
    QVERIFY(label != labels.end());
    QCOMPARE((*label)->text(), caption);
    QCOMPARE((*label)->pos(), labelPlace);
}

void FormSettingTest::tabKeyVisitsTheControlsInOrder()
{
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    // Focus moves only in an active window; without the wait focusWidget() could be null.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.ComComboBox1->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Seven controls take part, so the seventh press has to come back to the first. With the
    // starting point that makes eight names.
    for (int press = 0; press < 7; ++press) {
        // The key goes to whichever control has the focus now, so the widget is asked for again at
        // each press.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({"ComComboBox1", "ComComboBox2", "ComComboBox3", "ComComboBox4",
                                   "ComComboBox5", "ComComboBox6", "Button1", "ComComboBox1"}));
}

// The values shown follow the order of shownValues(). A missing key stands for its default,
// whereas a key with an empty value leaves what the serial port has.
void FormSettingTest::creationShowsStoredOrPortValues_data()
{
    QTest::addColumn<QStringList>("listedPorts");
    QTest::addColumn<QByteArray>("posIni"); // "<none>": no file
    QTest::addColumn<QStringList>("shown");
    // What a new link holds. COM19 can appear only in rows that list it.
    const QStringList portValues = {"COM19", "9600", "None", "1", "None", "8"};
    QTest::newRow("no pos.ini, Com9 not listed: the serial port's values")
        << QStringList{"COM1", "COM19"} << QByteArray("<none>") << portValues;
    QTest::newRow("no pos.ini, COM9 listed: default Com9 selects COM9")
        << QStringList{"COM9", "COM19"} << QByteArray("<none>")
        << QStringList{"COM9", "9600", "None", "1", "None", "8"};
    // Section, key names and values all differ in case from the usual spelling, and the selectors
    // still show their own: com1 becomes COM1 and even becomes Even.
    QTest::newRow("stored values select items without regard to case")
        << QStringList{"COM1", "COM19"}
        << QByteArray("[scanner]\r\ncomport=com1\r\nBAUDRATE=19200\r\nparity=even\r\n"
                      "StopBits=1.5\r\nFlowControl=hardware\r\ndatabits=7\r\n")
        << QStringList{"COM1", "19200", "Even", "1.5", "Hardware", "7"};
    // 12345 is not an item of the rate selector, so it goes on showing 9600; each of the other
    // five values fails to match in the same way.
    QTest::newRow("stored values no item has keep the serial port's values")
        << QStringList{"COM19"}
        << QByteArray("[Scanner]\r\nComPort=COM4\r\nBaudRate=12345\r\nParity=Bogus\r\n"
                      "StopBits=3\r\nFlowControl=XonXoff\r\nDatabits=9\r\n")
        << portValues;
    QTest::newRow("keys with empty values keep the serial port's values")
        << QStringList{"COM19"}
        << QByteArray("[Scanner]\r\nComPort=\r\nBaudRate=\r\nParity=\r\nStopBits=\r\n"
                      "FlowControl=\r\nDatabits=\r\n")
        << portValues;
    // The stored port and the link's port are both COM19, yet an unlisted name is not shown. The
    // other five selectors are unaffected.
    QTest::newRow("no port listed: the port selector shows nothing")
        << QStringList() << QByteArray("[Scanner]\r\nComPort=COM19\r\n")
        << QStringList{"", "9600", "None", "1", "None", "8"};
}

void FormSettingTest::creationShowsStoredOrPortValues()
{
    QFETCH(QStringList, listedPorts);
    QFETCH(QByteArray, posIni);
    QFETCH(QStringList, shown);
    // Has to precede the fixture, because the selectors take their items from this list.
    listPorts(listedPorts);
    // The marker keeps "no file" apart from a file with no content, which an empty array would
    // mean.
    if (posIni != "<none>")
        m_installation->writeSettingsFile(QStringLiteral("Osterlane"), posIni);
    DialogFixture fixture;
    fixture.create();
    QCOMPARE(fixture.shownValues(), shown);
    QVERIFY(fixture.messages.isEmpty());
}

// The comparison with Velmora heeds case, as the third row shows: "velmora" counts as any other
// value and leads to the Osterlane file.
void FormSettingTest::whichSystemChoosesTheFile_data()
{
    QTest::addColumn<QString>("whichSystem");
    QTest::addColumn<QString>("baudRate");
    QTest::newRow("Velmora reads the Velmora file") << "Velmora"
                                                    << "19200";
    QTest::newRow("OSL reads the Osterlane file") << "OSL"
                                                  << "4800";
    QTest::newRow("any other value reads the Osterlane file") << "velmora"
                                                              << "4800";
}

void FormSettingTest::whichSystemChoosesTheFile()
{
    QFETCH(QString, whichSystem);
    QFETCH(QString, baudRate);
    // Both files exist with different rates, so the rate shown tells which of them was read.
    m_installation->writeSettingsFile(QStringLiteral("Velmora"), "[Scanner]\r\nBaudRate=19200\r\n");
    m_installation->writeSettingsFile(QStringLiteral("Osterlane"),
                                      "[Scanner]\r\nBaudRate=4800\r\n");
    DialogFixture fixture(whichSystem);
    TFormSetting& dialog = fixture.create();
    QCOMPARE(dialog.ComComboBox1->value(), baudRate);
}

void FormSettingTest::creationPassesTheBaudRateToThePort_data()
{
    QTest::addColumn<QByteArray>("posIni");
    QTest::addColumn<int>("rate");
    QTest::newRow("stored 19200") << QByteArray("[Scanner]\r\nBaudRate=19200\r\n") << 19200;
    // Custom has no number of its own, so the port gets 9600 while the selector may still show the
    // word.
    QTest::newRow("Custom is 9600") << QByteArray("[Scanner]\r\nBaudRate=Custom\r\n") << 9600;
    QTest::newRow("missing key gives 9600") << QByteArray("[Scanner]\r\n") << 9600;
    // The one row that ends with the 4800 set before creation; an empty value is not treated as a
    // missing key.
    QTest::newRow("empty value keeps the port's rate")
        << QByteArray("[Scanner]\r\nBaudRate=\r\n") << 4800;
}

void FormSettingTest::creationPassesTheBaudRateToThePort()
{
    QFETCH(QByteArray, posIni);
    QFETCH(int, rate);
    m_installation->writeSettingsFile(QStringLiteral("Osterlane"), posIni);
    DialogFixture fixture;
    // Neither the default 9600 nor the stored 19200, so a rate left alone can be told from one
    // that was set.
    fixture.link.setBaudRate(4800);
    fixture.create();
    QCOMPARE(fixture.link.baudRate(), rate);
    // Passing on the rate must not open the port as a side effect.
    QVERIFY(!fixture.link.isOpen());
}

void FormSettingTest::displayShowsMainPortUnlessAListedPortIsStored_data()
{
    QTest::addColumn<QByteArray>("posIni");
    QTest::addColumn<QString>("port");
    QTest::newRow("stored listed port replaces the main window's")
        << QByteArray("[Scanner]\r\nComPort=com9\r\n") << "COM9";
    QTest::newRow("stored port not listed leaves the main window's")
        << QByteArray("[Scanner]\r\nComPort=COM7\r\n") << "COM1";
    QTest::newRow("missing key: default Com9 is listed") << QByteArray("[Scanner]\r\n") << "COM9";
}

// Creation finds no file and selects COM9. The file and the main selector change only after that,
// so the result shows what show() does: it takes over COM1 from the main window, then the stored
// port if the list has it. COM7 is not listed, so COM1 stays.
void FormSettingTest::displayShowsMainPortUnlessAListedPortIsStored()
{
    QFETCH(QByteArray, posIni);
    QFETCH(QString, port);
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    m_installation->writeSettingsFile(QStringLiteral("Osterlane"), posIni);
    fixture.mainPorts.setValue(QStringLiteral("COM1"));
    dialog.show();
    QCOMPARE(dialog.ComComboBox5->value(), port);
}

void FormSettingTest::displayAppliesTheStoredRateToTheOpenPort()
{
    // Declared before the fixture and so destroyed after it: the terminal outlives the link that
    // has it open.
    PseudoTerminalPair pair({.folder = m_installation->prefix(), .name = "scanner"});
    QVERIFY(pair.start());
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    // The link gets the terminal's device directly, so no registry entry is needed for it.
    fixture.link.setPort(pair.programEnd());
    fixture.link.open();
    // Written after the port was opened, so only the display of the dialog can bring in the new
    // rate.
    m_installation->writeSettingsFile(QStringLiteral("Osterlane"),
                                      "[Scanner]\r\nBaudRate=19200\r\n");
    dialog.show();
    QCOMPARE(fixture.link.baudRate(), 19200);
    // Asks the device itself. The link could report 19200 without having applied it to the open
    // line.
    QCOMPARE(lineSettingsOfOpenDevice(pair.programDevice()).speed, unsigned(B19200));
    QVERIFY(fixture.link.isOpen());
    QVERIFY(fixture.messages.isEmpty());
}

// With no pos.ini at first, OK writes the section from nothing: COM9 comes from the default, Odd
// and Custom from the operator, and the rest from the serial port. Custom is stored as the word,
// not as the 9600 used for the port.
void FormSettingTest::okWritesTheSectionInItsOrder()
{
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    dialog.ComComboBox4->setValue(QStringLiteral("Odd"));
    dialog.ComComboBox1->setValue(QStringLiteral("Custom"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(readFileBytes(osterlaneFile()),
             QByteArray("[Scanner]\r\nComPort=COM9\r\nBaudRate=Custom\r\nParity=Odd\r\n"
                        "StopBits=1\r\nFlowControl=None\r\nDatabits=8\r\n"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QVERIFY(fixture.messages.isEmpty());
}

// Existing keys keep their place, spelling and the spaces around '=', and unknown keys stay. The
// three missing ones follow the section's last key, before the blank line. "Even ; checked" is
// read as one value that matches no item, so Parity shows the port's None and that replaces the
// whole text. The last line still ends without a line break.
void FormSettingTest::okReplacesValuesInPlace()
{
    const QByteArray before = "; POS settings\r\n[Database]\r\nDatabase_Name=c:\\pos.fdb\r\n"
                              "[SCANNER]\r\ndatabits = 7\r\nparity=Even ; checked\r\n"
                              "Other=kept\r\nComPort=COM1\r\n\r\n[Settings]\r\nUse_Dept_Size=1";
    m_installation->writeSettingsFile(QStringLiteral("Osterlane"), before);
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    dialog.ComComboBox2->setValue(QStringLiteral("8"));
    dialog.Button1Click();
    QCOMPARE(readFileBytes(osterlaneFile()),
             QByteArray("; POS settings\r\n[Database]\r\nDatabase_Name=c:\\pos.fdb\r\n"
                        "[SCANNER]\r\ndatabits = 8\r\nparity=None\r\n"
                        "Other=kept\r\nComPort=COM1\r\nBaudRate=9600\r\nStopBits=1\r\n"
                        "FlowControl=None\r\n\r\n[Settings]\r\nUse_Dept_Size=1"));
}

// The file's Com9 selects the item COM9, and OK stores the item's spelling, so the file changes
// although the operator chose nothing.
void FormSettingTest::okStoresThePortAsItsItemReads()
{
    m_installation->writeSettingsFile(QStringLiteral("Osterlane"), "[Scanner]\r\nComPort=Com9\r\n");
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    QCOMPARE(dialog.ComComboBox5->value(), QStringLiteral("COM9"));
    dialog.Button1Click();
    QVERIFY(readFileBytes(osterlaneFile()).startsWith("[Scanner]\r\nComPort=COM9\r\n"));
}

void FormSettingTest::okShowsThePortInTheMainSelectorOnly()
{
    DialogFixture fixture;
    QCOMPARE(fixture.mainPorts.value(), QStringLiteral("COM19"));
    // Attached after the fixture has shown its first port, so that it counts just what OK causes.
    QSignalSpy mainChanges(&fixture.mainPorts, &ComComboBox::changed);
    TFormSetting& dialog = fixture.create();
    dialog.show();
    dialog.ComComboBox5->setValue(QStringLiteral("COM1"));
    dialog.Button1Click();
    QCOMPARE(fixture.mainPorts.value(), QStringLiteral("COM1"));
    // The main selector shows the new port without announcing a change, and the link below keeps
    // COM19: pressing OK does not move the port in use.
    QCOMPARE(mainChanges.count(), 0);
    QCOMPARE(fixture.link.port(), QStringLiteral("COM19"));
}

void FormSettingTest::okWritesEmptyTextForNothingSelected()
{
    // Leaves out both the default COM9 and the link's COM19, so nothing can be selected.
    listPorts({"COM1"});
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    QCOMPARE(dialog.ComComboBox5->value(), QString());
    dialog.Button1Click();
    QVERIFY(readFileBytes(osterlaneFile()).startsWith("[Scanner]\r\nComPort=\r\nBaudRate=9600"));
    QCOMPARE(fixture.mainPorts.value(), QString());
    // The key now exists with an empty value, so the default Com9 is not used at the second
    // display and the selector stays empty.
    dialog.show();
    QCOMPARE(dialog.ComComboBox5->value(), QString());
}

// Two ways for the write to fail: a file that may not be written, and a folder that is not there
// to hold a new one.
void FormSettingTest::failedWriteIsShownAndChangesNothing_data()
{
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("read-only pos.ini") << true;
    QTest::newRow("folder of pos.ini missing") << false;
}

void FormSettingTest::failedWriteIsShownAndChangesNothing()
{
    QFETCH(bool, readOnlyFile);
    const QByteArray before = "[Scanner]\r\nComPort=COM9\r\nBaudRate=4800\r\n";
    if (readOnlyFile) {
        m_installation->writeSettingsFile(QStringLiteral("Osterlane"), before);
        QVERIFY(QFile::setPermissions(osterlaneFile(), QFile::ReadOwner | QFile::ReadGroup));
    } else {
        // Takes away the folder that init() made, so the dialog must not create it on its own.
        QVERIFY(QDir(QFileInfo(osterlaneFile()).absolutePath()).removeRecursively());
    }
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    dialog.ComComboBox5->setValue(QStringLiteral("COM1"));
    dialog.ComComboBox1->setValue(QStringLiteral("115200"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    QCOMPARE(fixture.messages,
             QStringList{QStringLiteral("Unable to write to ") + osterlaneFile()});
    // readFileBytes() returns this text for a file it cannot read, which shows that the failed
    // write left no pos.ini behind.
    QCOMPARE(readFileBytes(osterlaneFile()),
             readOnlyFile ? before : "<cannot read " + osterlaneFile().toLocal8Bit() + ">");
    // The dialog stays open with the operator's choices. Rejected is also the result a dialog
    // starts with, so the next check says that it was not accepted, not that it was closed.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The main selector follows only after a successful write, so it still shows the link's port
    // and not COM1.
    QCOMPARE(fixture.mainPorts.value(), QStringLiteral("COM19"));
}

void FormSettingTest::closeBoxStoresNothing()
{
    const QByteArray before = "[Scanner]\r\nParity=Even\r\n";
    m_installation->writeSettingsFile(QStringLiteral("Osterlane"), before);
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    dialog.ComComboBox4->setValue(QStringLiteral("Mark"));
    QVERIFY(dialog.close());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(readFileBytes(osterlaneFile()), before);
    // Displaying the dialog again reads the file, so the abandoned choice of Mark gives way to the
    // stored Even.
    dialog.show();
    QCOMPARE(dialog.ComComboBox4->value(), QStringLiteral("Even"));
}

void FormSettingTest::dialogHasNoKeysOfItsOwn()
{
    DialogFixture fixture;
    TFormSetting& dialog = fixture.create();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.ComComboBox1->setFocus();
    // QDialog by itself closes on Escape and lets Return press a default button. Here both keys
    // must leave the dialog open and the file unwritten.
    QTest::keyClick(dialog.ComComboBox1, Qt::Key_Escape);
    QTest::keyClick(dialog.ComComboBox1, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFileInfo::exists(osterlaneFile()));
    dialog.Button1->setFocus();
    // Escape is tried from the button as well, because the key reaches the dialog through
    // whichever control has the focus.
    QTest::keyClick(dialog.Button1, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QTest::keyClick(dialog.Button1, Qt::Key_Return); // a focused button takes Return
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo::exists(osterlaneFile()));
}

QTEST_MAIN(FormSettingTest)
#include "test_formsetting.moc"
