#pragma once

#include "data/MainFormFields.h"
#include "intake/ComSettings.h"

#include <QDialog>
#include <functional>

class ComComboBox;
class QLabel;
class QPushButton;
class ScannerLink;

// The scanner port settings dialog FormSetting: six setting selectors kept in the section
// "Scanner" of the POS product's pos.ini, and OK. Only the baud rate passes to the serial port,
// when the dialog is created and each time it is shown; OK stores the six values and shows the
// chosen port in the main window's port selector without moving the serial port.
//
// One object for the whole run, on the user-interface thread; F2 shows it modally. It reads and
// writes pos.ini for the length of one handler only.
class TFormSetting : public QDialog
{
    Q_OBJECT

public:
    // Shows a failure's message to the operator and waits until it is closed.
    using ShowMessage = std::function<void(const QString&)>;

    // Builds the controls, shows the port's current settings in them, then runs FormCreate.
    // WhichSystem must already be set.
    TFormSetting(const PosSettingsFields& frmMain, ScannerLink& ComPort1,
                 ComComboBox& mainPortSelector, ShowMessage showMessage, QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void Button1Click();

    ComComboBox* ComComboBox1 = nullptr; // baud rate
    ComComboBox* ComComboBox2 = nullptr; // data bits
    ComComboBox* ComComboBox3 = nullptr; // flow control
    ComComboBox* ComComboBox4 = nullptr; // parity
    ComComboBox* ComComboBox5 = nullptr; // port
    ComComboBox* ComComboBox6 = nullptr; // stop bits
    QPushButton* Button1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ComComboBox* addSelector(ComSetting setting, const QString& caption, QPoint labelPlace,
                             int top);
    void buildControls();
    ComComboBox& selectorOf(ComSetting setting) const;
    void readScannerSection();
    void passBaudRateToPort();

    const PosSettingsFields& m_frmMain;
    ScannerLink& m_comPort;
    ComComboBox& m_mainPortSelector;
    ShowMessage m_showMessage;
};
