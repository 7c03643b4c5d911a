#include "ui/frmSetting.h"

#include "data/PosSettings.h"
#include "intake/ScannerLink.h"
#include "intake/ScannerSettings.h"
#include "platform/Errors.h"
#include "platform/PrivateProfile.h"
#include "ui/ComComboBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

constexpr int selectorLeft = 96;
constexpr QSize selectorSize(145, 21);

} // namespace

TFormSetting::TFormSetting(const PosSettingsFields& frmMain, ScannerLink& ComPort1,
                           ComComboBox& mainPortSelector, ShowMessage showMessage, QWidget* parent)
    : QDialog(parent), m_frmMain(frmMain), m_comPort(ComPort1),
      m_mainPortSelector(mainPortSelector), m_showMessage(std::move(showMessage))
{
    setWindowTitle(QStringLiteral("FormSetting"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    resize(268, 249);
    buildControls();
    for (ComComboBox* selector : findChildren<ComComboBox*>())
        selector->showSettingOf(m_comPort);
    FormCreate();
}

// Places, sizes and the tab order are those of the form as designed, in pixels.
void TFormSetting::buildControls()
{
    ComComboBox1 = addSelector(ComSetting::BaudRate, QStringLiteral("Baud Rate"), {26, 27}, 24);
    ComComboBox2 = addSelector(ComSetting::DataBits, QStringLiteral("Data Bits"), {33, 54}, 51);
    ComComboBox3 =
        addSelector(ComSetting::FlowControl, QStringLiteral("Flow Control"), {16, 81}, 78);
    ComComboBox4 = addSelector(ComSetting::Parity, QStringLiteral("Parity"), {48, 108}, 105);
    ComComboBox5 = addSelector(ComSetting::Port, QStringLiteral("Com Port"), {32, 135}, 132);
    ComComboBox6 = addSelector(ComSetting::StopBits, QStringLiteral("Stop Bits"), {34, 162}, 159);
    const QList<ComComboBox*> selectors = {ComComboBox1, ComComboBox2, ComComboBox3,
                                           ComComboBox4, ComComboBox5, ComComboBox6};
    for (qsizetype index = 0; index < selectors.size(); ++index)
        selectors.at(index)->setObjectName(QStringLiteral("ComComboBox%1").arg(index + 1));
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(96, 200, 75, 25);
    Button1->setAutoDefault(false); // OK is not the default button
    connect(Button1, &QPushButton::clicked, this, &TFormSetting::Button1Click);
    const QList<QWidget*> tabOrder = {ComComboBox1, ComComboBox2, ComComboBox3, ComComboBox4,
                                      ComComboBox5, ComComboBox6, Button1};
    for (qsizetype index = 1; index < tabOrder.size(); ++index)
        setTabOrder(tabOrder.at(index - 1), tabOrder.at(index));
}

ComComboBox* TFormSetting::addSelector(ComSetting setting, const QString& caption,
                                       QPoint labelPlace, int top)
{
    auto* selector = new ComComboBox(setting, this);
    selector->setGeometry(QRect(QPoint(selectorLeft, top), selectorSize));
    auto* label = new QLabel(caption, this);
    label->move(labelPlace);
    label->adjustSize();
    label->setBuddy(selector);
    return selector;
}

ComComboBox& TFormSetting::selectorOf(ComSetting setting) const
{
    switch (setting) {
    case ComSetting::BaudRate:
        return *ComComboBox1;
    case ComSetting::DataBits:
        return *ComComboBox2;
    case ComSetting::FlowControl:
        return *ComComboBox3;
    case ComSetting::Parity:
        return *ComComboBox4;
    case ComSetting::Port:
        return *ComComboBox5;
    case ComSetting::StopBits:
        return *ComComboBox6;
    }
    Q_UNREACHABLE();
}

void TFormSetting::FormCreate()
{
    readScannerSection();
    passBaudRateToPort(); // the port is still closed: the rate takes effect when it opens
}

void TFormSetting::FormShow()
{
    ComComboBox5->setValue(m_mainPortSelector.value());
    readScannerSection();
    try {
        passBaudRateToPort();
    } catch (const StockTakeError& failure) {
        m_showMessage(failure.message()); // the dialog still opens
    }
}

void TFormSetting::Button1Click()
{
    try {
        PrivateProfile settings(settingsFileOf(m_frmMain.WhichSystem));
        for (const ScannerSettingKey& entry : scannerSettingKeys())
            settings.writeString(scannerSection, entry.key, selectorOf(entry.setting).value());
    } catch (const StockTakeError& failure) {
        m_showMessage(failure.message()); // the keys written so far stay; the dialog stays open
        return;
    }
    // Shows the port without running the main window's change handler: the serial port keeps the
    // port it has until the operator picks one there.
    m_mainPortSelector.setValue(ComComboBox5->value());
    accept();
}

// A stored value that is not one of a selector's items leaves that selector as it was.
void TFormSetting::readScannerSection()
{
    const PrivateProfile settings(settingsFileOf(m_frmMain.WhichSystem));
    for (const ScannerSettingKey& entry : scannerSettingKeys())
        selectorOf(entry.setting)
            .setValue(settings.readString(scannerSection, entry.key, entry.defaultValue));
}

void TFormSetting::passBaudRateToPort()
{
    m_comPort.setBaudRateItem(ComComboBox1->value());
}

// Runs FormShow each time the program shows the dialog, not when the window system shows it
// again (after it was minimised).
void TFormSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// The form has no keys of its own: Escape does not close it, as there is no Cancel button, and
// Return presses no default button, as there is none. Only a focused OK button takes Return as a
// click, as focused buttons do.
void TFormSetting::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && focusWidget() == Button1) {
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
