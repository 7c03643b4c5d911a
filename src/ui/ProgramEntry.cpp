#include "ProgramEntry.h"

#include "data/DataModule.h"
#include "ui/FormMain.h"
#include "ui/frmSetting.h"

#include <QApplication>

#include <memory>

int runProgram(const std::function<void(const QString&)>& showMessage)
{
    auto frmMain = std::make_unique<TfrmMain>();
    frmMain->setMessagePresenter(showMessage);
    auto DM1 = std::make_unique<TDM1>(*frmMain, showMessage);
    frmMain->setDataModule(DM1.get());
    auto FormSetting = std::make_unique<TFormSetting>(
        *frmMain, frmMain->ComPort1, *frmMain->ComComboBox1, showMessage, frmMain.get());
    frmMain->setSettingsDialog(FormSetting.get());

    // A failed connection has posted a quit request: the window is shown,
    // and the loop ends before any command can run.
    frmMain->show();
    const int exitCode = QApplication::exec();

    frmMain->setSettingsDialog(nullptr);
    FormSetting.reset();
    frmMain->setDataModule(nullptr);
    DM1.reset();
    frmMain.reset();
    return exitCode;
}
