/*
 * Checks how a setting selector takes values from the program, the keyboard, the mouse and a
 * scanner link, and when it reports a change. Each test gets a fresh installation whose registry
 * lists three ports, and a port selector built from it. A spy on the changed signal tells picks by
 * the operator from values set by the program. The registry has to be written before a selector is
 * created, because later entries do not reach an existing one.
 */
#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"

#include "intake/ScannerLink.h"
#include "ui/ComComboBox.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// The setting selector's value rules, on a port selector filled from system.reg.
class ComComboBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portSelectorStartsWithNothingSelected();
    void programSetsValues_data();
    void programSetsValues();
    void programSelectionRunsNoChangeHandler();
    void keyboardPickRunsTheChangeHandler();
    void mousePickOfTheSameItemRunsTheChangeHandler();
    void showsThePortsSettings_data();
    void showsThePortsSettings();
    void portListIsTakenOnceAtCreation();

private:
    std::unique_ptr<PosTestInstallation> m_installation;
    std::unique_ptr<ComComboBox> m_ports;
};

// The ports are written out of order (COM9, COM1, COM10), so the sorted order seen later must come
// from the selector.
void ComComboBoxTest::init()
{
    m_installation = std::make_unique<PosTestInstallation>();
    writeSerialPortRegistry(m_installation->prefix(),
                            {registryValueLine("\\Device\\Serial0", "COM9"),
                             registryValueLine("\\Device\\Serial1", "COM1"),
                             registryValueLine("\\Device\\Serial2", "COM10")});
    m_ports = std::make_unique<ComComboBox>(ComSetting::Port);
    m_ports->show();
}

// Taken down in the reverse order of init(): the selector goes before the installation it was
// filled from.
void ComComboBoxTest::cleanup()
{
    m_ports.reset();
    m_installation.reset();
}

// An index of -1 means no item. A plain QComboBox that is not editable selects the first item
// added to it, so the selector must end up without that selection after it is filled.
void ComComboBoxTest::portSelectorStartsWithNothingSelected()
{
    QCOMPARE(m_ports->currentIndex(), -1);
    QCOMPARE(m_ports->value(), QString());
    QVERIFY(!m_ports->isEditable());
}

void ComComboBoxTest::programSetsValues_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("after");
    // Matching ignores case, but the value read back is the item's own text: "Com9" gives "COM9".
    QTest::newRow("other case selects the item and reads as its text") << "COM1"
                                                                       << "Com9"
                                                                       << "COM9";
    QTest::newRow("exact text") << "COM1"
                                << "COM10"
                                << "COM10";
    QTest::newRow("value no item has leaves the selection") << "COM1"
                                                            << "COM3"
                                                            << "COM1";
    QTest::newRow("empty value leaves the selection") << "COM10"
                                                      << ""
                                                      << "COM10";
    QTest::newRow("unmatched value with nothing selected selects nothing") << ""
                                                                           << "COM3"
                                                                           << "";
    // "COM" begins all three items, yet only a match on the full text may change the selection.
    QTest::newRow("a prefix of an item is no match") << "COM9"
                                                     << "COM"
                                                     << "COM9";
}

void ComComboBoxTest::programSetsValues()
{
    QFETCH(QString, before);
    QFETCH(QString, set);
    QFETCH(QString, after);
    // The starting value goes through setValue() too. An empty one matches nothing and so keeps
    // the initial state with no item selected.
    m_ports->setValue(before);
    m_ports->setValue(set);
    QCOMPARE(m_ports->value(), after);
}

void ComComboBoxTest::programSelectionRunsNoChangeHandler()
{
    QSignalSpy changes(m_ports.get(), &ComComboBox::changed);
    m_ports->setValue(QStringLiteral("COM1"));
    // The selection really moves from COM1 to COM10 here, so the count of 0 is not just the lack
    // of a change.
    m_ports->setValue(QStringLiteral("com10"));
    QCOMPARE(changes.count(), 0);
}

void ComComboBoxTest::keyboardPickRunsTheChangeHandler()
{
    m_ports->setValue(QStringLiteral("COM1"));
    QSignalSpy changes(m_ports.get(), &ComComboBox::changed);
    m_ports->setFocus();
    // One step down from COM1 is COM10, not COM9, because the list is sorted as text.
    QTest::keyClick(m_ports.get(), Qt::Key_Down);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(m_ports->value(), QStringLiteral("COM10"));
}

// The index stays the same, so QComboBox's currentIndexChanged would stay silent. The selector's
// own signal must follow the act of picking, not a difference in value.
void ComComboBoxTest::mousePickOfTheSameItemRunsTheChangeHandler()
{
    m_ports->setValue(QStringLiteral("COM9"));
    QSignalSpy changes(m_ports.get(), &ComComboBox::changed);
    m_ports->showPopup();
    QAbstractItemView& list = *m_ports->view();
    QTRY_VERIFY(list.isVisible());
    // visualRect() gives viewport coordinates, so the click is sent to the viewport and not to the
    // list itself.
    const QRect item = list.visualRect(list.model()->index(m_ports->currentIndex(), 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, item.center());
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(m_ports->value(), QStringLiteral("COM9"));
}

void ComComboBoxTest::showsThePortsSettings_data()
{
    QTest::addColumn<ComSetting>("setting");
    QTest::addColumn<QString>("value");
    QTest::newRow("baud rate") << ComSetting::BaudRate << "9600";
    QTest::newRow("data bits") << ComSetting::DataBits << "8";
    QTest::newRow("flow control") << ComSetting::FlowControl << "None";
    QTest::newRow("parity") << ComSetting::Parity << "None";
    QTest::newRow("stop bits") << ComSetting::StopBits << "1";
    // A new link's port is COM19, as portListIsTakenOnceAtCreation shows, and init() does not list
    // it, so the selector stays without a selection.
    QTest::newRow("port not listed: nothing") << ComSetting::Port << "";
}

void ComComboBoxTest::showsThePortsSettings()
{
    QFETCH(ComSetting, setting);
    QFETCH(QString, value);
    ComComboBox selector(setting);
    const ScannerLink port;
    selector.showSettingOf(port);
    QCOMPARE(selector.value(), value);
}

// Adds COM19 to the registry after the first selector exists. That one cannot select it, while a
// selector created afterwards can, and shows it as the link's port.
void ComComboBoxTest::portListIsTakenOnceAtCreation()
{
    // The other positions are checked relative to COM1. As text, "COM10" sorts before "COM9"
    // because 1 comes before 9.
    const int com1 = m_ports->findText(QStringLiteral("COM1"));
    QVERIFY(com1 >= 0);
    QCOMPARE(m_ports->findText(QStringLiteral("COM10")), com1 + 1); // sorted as text
    QCOMPARE(m_ports->findText(QStringLiteral("COM9")), com1 + 2);
    writeSerialPortRegistry(m_installation->prefix(), {registryValueLine("Added", "COM19")});
    m_ports->setValue(QStringLiteral("COM19"));
    QCOMPARE(m_ports->value(), QString());
    ComComboBox later(ComSetting::Port);
    const ScannerLink port;
    later.showSettingOf(port);
    QCOMPARE(later.value(), QStringLiteral("COM19"));
}

QTEST_MAIN(ComComboBoxTest)
#include "test_comcombobox.moc"
