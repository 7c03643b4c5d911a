#include "ProgramEntry.h"

#include "data/DataModule.h"
#include "ui/DesignedFont.h"
#include "ui/FormMain.h"
#include "ui/frmSetting.h"

#include <QApplication>

#include <memory>

std::unique_ptr<TDM1> createDataModule(TfrmMain& frmMain, const MessagePresenter& showMessage)
{
    auto DM1 = std::make_unique<TDM1>(frmMain, frmMain.session().currentItem);
    if (DM1->connectionFailed())
        showMessage(QStringLiteral("Unable to connect to database"));
    return DM1;
}

int runProgram(const MessagePresenter& showMessage)
{
    loadDesignedFont();
    auto frmMain = std::make_unique<TfrmMain>();
    frmMain->setMessagePresenter(showMessage);
    auto DM1 = createDataModule(*frmMain, showMessage);
    frmMain->setDataModule(DM1.get());
    auto FormSetting = std::make_unique<TFormSetting>(
        *frmMain, frmMain->ComPort1, *frmMain->ComComboBox1, showMessage, frmMain.get());
    frmMain->setSettingsDialog(FormSetting.get());

    // Showing the window runs its first display (FormShow) to the end, message
    // boxes included. A failed connection then ends the run without entering
    // the loop, so no command can run. A posted quit request would not do: the
    // event loop of any message box that start-up shows takes it from the queue.
    frmMain->show();
    const int exitCode = DM1->connectionFailed() ? 0 : QApplication::exec();

    frmMain->setSettingsDialog(nullptr);
    FormSetting.reset();
    frmMain->setDataModule(nullptr);
    DM1.reset();
    frmMain.reset();
    return exitCode;
}
