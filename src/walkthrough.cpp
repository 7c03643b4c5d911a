// A walk through a demo count on Qt's offscreen platform, for machines
// without a display: the real main window is fed with a scan file, then
// Validate, Recheck Errors and Upload run through their buttons, and a
// picture of the window is saved after each step.
//
//   stocktake-walkthrough <output folder> <scan file>

#include "data/DataModule.h"
#include "scan/ResultGrids.h"
#include "ui/FormMain.h"
#include "ui/ProgramEntry.h"
#include "ui/frmSetting.h"
#include "upload/BayReportPrinting.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

class Walkthrough
{
public:
    Walkthrough(TfrmMain& window, const QString& outputFolder)
        : m_window(window), m_outputFolder(outputFolder)
    {
    }

    void step(const QString& name, const QString& description)
    {
        QCoreApplication::processEvents();
        const QString picture = QStringLiteral("%1/%2-%3.png")
                                    .arg(m_outputFolder)
                                    .arg(++m_steps, 2, 10, QLatin1Char('0'))
                                    .arg(name);
        m_window.grab().save(picture);
        say(QStringLiteral("%1. %2 (%3)").arg(m_steps).arg(description, picture));
    }

    // The bays of the ready rows, as the upload will store them.
    QStringList readyBays() const
    {
        QStringList bays;
        const StringGrid& ready = *m_window.SGAllGood;
        for (int row = 1; row < ready.rowCountValue(); ++row) {
            const QString bay = ready.cell(ResultGrids::ReadyColumn::Location, row).trimmed();
            if (!bay.isEmpty() && !ResultGrids::isTotalRow(ready, row) && !bays.contains(bay))
                bays << bay;
        }
        return bays;
    }

    // A corrected quantity for every line that failed only on its quantity.
    void correctBadQuantities()
    {
        StringGrid& errors = *m_window.SGErrors;
        for (int row = 1; row < errors.rowCountValue(); ++row) {
            if (errors.cell(ResultGrids::ErrorColumn::Reason, row) == QLatin1String("Error"))
                errors.setCell(ResultGrids::ErrorColumn::Quantity, row, QStringLiteral("1"));
        }
    }

private:
    TfrmMain& m_window;
    QString m_outputFolder;
    int m_steps = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 3) {
        say(QStringLiteral("usage: stocktake-walkthrough <output folder> <scan file>"));
        return 2;
    }
    const QString outputFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString scanFile = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outputFolder);

    const auto showMessage = [](const OperatorMessage& message) {
        say(QStringLiteral("   message: ") + message.text);
        if (!message.informativeText.isEmpty())
            say(QStringLiteral("            ") + message.informativeText);
    };
    TfrmMain window;
    window.setMessagePresenter(showMessage);
    const std::unique_ptr<TDM1> DM1 = createDataModule(window, showMessage);
    if (DM1->connectionFailed())
        return 1;
    TDM1& dm = *DM1;
    window.setDataModule(&dm);
    TFormSetting formSetting(window, window.ComPort1, *window.ComComboBox1, showMessage, &window);
    window.show();

    Walkthrough walk(window, outputFolder);
    walk.step(QStringLiteral("started"), QStringLiteral("The main window on the demo database"));
    window.TextBox1->setText(QStringLiteral("Demo"));
    window.importScanFile(scanFile);
    walk.step(QStringLiteral("imported"), QStringLiteral("Imported ") + scanFile);
    window.Button4->click();
    walk.step(QStringLiteral("validated"),
              QStringLiteral("Validate: the lines checked into the two grids"));
    walk.correctBadQuantities();
    window.Button5->click();
    walk.step(QStringLiteral("rechecked"),
              QStringLiteral("Recheck Errors after correcting bad quantities"));
    const QStringList bays = walk.readyBays();
    window.Button1->click();
    walk.step(QStringLiteral("uploaded"),
              QStringLiteral("Upload: the ready rows committed, one report per bay printed to ") +
                  window.Printer_COM);

    // The printer file keeps only the last report; each bay's report is
    // printed again into a file of its own.
    BayReportSettings reprint;
    reprint.printTotalsDefault = window.PrintTotalsDefault;
    for (const QString& bay : bays) {
        reprint.printerDevice = QStringLiteral("%1/report-bay-%2.txt").arg(outputFolder, bay);
        if (printBay(dm, locationNumber(bay), true, reprint))
            say(QStringLiteral("   report of bay %1: %2").arg(bay, reprint.printerDevice));
    }
    window.setDataModule(nullptr);
    return 0;
}
