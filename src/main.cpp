#include "data/DataModule.h"
#include "ui/FormMain.h"
#include "ui/OperatorMessages.h"
#include "ui/frmSetting.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stock Take"));

    // The order matters: the data module writes the settings into the main
    // window while it is created.
    auto frmMain = std::make_unique<TfrmMain>();
    auto DM1 = std::make_unique<TDM1>(*frmMain, showOperatorMessage);
    frmMain->setDataModule(DM1.get());
    auto FormSetting = std::make_unique<TFormSetting>(
        *frmMain, frmMain->ComPort1, *frmMain->ComComboBox1, showOperatorMessage, frmMain.get());
    frmMain->setSettingsDialog(FormSetting.get());

    frmMain->show();
    const int exitCode = QApplication::exec();

    frmMain->setSettingsDialog(nullptr);
    FormSetting.reset();
    frmMain->setDataModule(nullptr);
    DM1.reset();
    frmMain.reset();
    return exitCode;
}
