#include "ProgramEntry.h"

#include "count/CountJournal.h"
#include "data/DataModule.h"
#include "data/FirebirdClient.h"
#include "data/PosSettings.h"
#include "platform/FixedPaths.h"
#include "platform/SupportLog.h"
#include "platform/TerminationSignals.h"
#include "ui/DesignedFont.h"
#include "ui/FormMain.h"
#include "ui/frmSetting.h"

#include <QApplication>
#include <QFileInfo>

#include <cstring>
#include <memory>

namespace {

const QString countOpenElsewhere =
    QStringLiteral("The count of this POS installation is open in another window. Carry on "
                   "counting there; this window closes.");
const QString countRestored =
    QStringLiteral("The count that was open when the program last stopped has been restored.");

QString shellQuoted(QString text)
{
    return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// How to make a demo installation under the prefix: with the installer beside an installed
// program, or with the one in the source folder of a program built there.
QString demoInstallationAdvice()
{
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/stocktake/create-demo-pos");
    const bool isInstalled = QFileInfo::exists(installed);
    return QStringLiteral("To try the program on a demo installation, run this command%1, then "
                          "start the program again:\nPOS_PREFIX=%2 %3")
        .arg(isInstalled ? QString() : QStringLiteral(" in the program's source folder"),
             shellQuoted(posPrefix()),
             isInstalled ? QFileInfo(installed).canonicalFilePath()
                         : QStringLiteral("scripts/create-demo-pos"));
}

OperatorMessage firstStartMessage(const AbsentInstallation& absent)
{
    return {QStringLiteral("No POS installation was found, so the program ends."),
            QStringLiteral("It looked for the settings file of either POS product:\n%1\n%2\n\n"
                           "and for the database:\n%3\n\nNone of them exists.\n\n%4\n\nTo use a "
                           "real installation, see \"man stocktake\".")
                .arg(absent.settingsFiles.value(0), absent.settingsFiles.value(1),
                     absent.defaultDatabaseFile, demoInstallationAdvice())};
}

// The journal, or none when it cannot be made (the count goes on without it, the operator told).
// Raises FileLocked when another window holds it.
std::unique_ptr<CountJournal> openJournal(const MessagePresenter& showMessage)
{
    try {
        return std::make_unique<CountJournal>();
    } catch (const FileLocked&) {
        throw;
    } catch (const FileError& failure) {
        showMessage({QStringLiteral("The count cannot be saved as it goes."), failure.message()});
        return nullptr;
    }
}

// The count restored, and the import to make again when the stop cut one off: the buffer is as it
// was before that import.
OperatorMessage restoredMessage(const JournalRecords::Reading& reading)
{
    if (!reading.cutImport)
        return countRestored;
    return {countRestored,
            QStringLiteral("The import of \"%1\" was cut off when the program stopped, so the scan "
                           "buffer is as it was before that import. Import the file again.")
                .arg(*reading.cutImport)};
}

// A count left by a run that did not end cleanly comes back as it was, and an upload that was in
// doubt when it stopped is settled; then the journal goes on from there. False when the journal
// left behind cannot be read: it is kept for a start that can, and the run ends.
bool resumeCount(TfrmMain& frmMain, CountJournal& journal, const MessagePresenter& showMessage)
{
    CountSession& session = frmMain.session();
    std::optional<JournalRecords::Reading> left;
    try {
        left = journal.leftBehind();
    } catch (const FileError& unreadable) {
        showMessage({QStringLiteral("The count that was open when the program last stopped "
                                    "cannot be read, so the program ends and leaves it as it is."),
                     unreadable.message()});
        return false;
    }
    const bool restored = left && left->valid;
    if (restored) {
        session.restore(left->state);
        frmMain.showCount();
    }
    session.keepJournal(journal);
    QObject::connect(
        &journal, &CountJournal::failed, &frmMain,
        [showMessage](const QString& message) { showMessage(message); }, Qt::QueuedConnection);
    if (!restored)
        return true;
    showMessage(restoredMessage(*left));
    try {
        session.settleUploadInDoubt();
        frmMain.showCount();
    } catch (const StockTakeError& failure) {
        showMessage(failure.message());
    }
    return true;
}

// The journal ends with the count, unless the count was left for the next start.
void endJournal(CountJournal& journal, TfrmMain& frmMain)
{
    if (frmMain.countKeptForNextStart()) {
        journal.sync();
        logSupportEvent(QStringLiteral("The count is kept for the next start: %1")
                            .arg(frmMain.session().summary()));
    } else {
        journal.end();
    }
}

} // namespace

std::unique_ptr<TDM1> createDataModule(TfrmMain& frmMain, const MessagePresenter& showMessage)
{
    auto DM1 = std::make_unique<TDM1>(frmMain, frmMain.session().currentItem);
    if (DM1->connectionFailed())
        showMessage(
            {QStringLiteral("Unable to connect to database"), {}, DM1->connectionFailure()});
    return DM1;
}

namespace {

// The window's run, from the check for an installation to the end of the message loop.
int runWindow(const MessagePresenter& showMessage)
{
    if (const std::optional<AbsentInstallation> absent = absentInstallation()) {
        showMessage(firstStartMessage(*absent));
        return 0;
    }
    loadDesignedFont();
    std::unique_ptr<CountJournal> journal;
    try {
        journal = openJournal(showMessage);
    } catch (const FileLocked&) {
        showMessage(countOpenElsewhere);
        return 0;
    }
    // Before the first connection, so that the client library's own handlers, if it installs
    // them when it attaches, find the program's and leave them in place.
    TerminationSignals endOfSession;
    FirebirdClient::refuseShutdownOnSignals();

    auto frmMain = std::make_unique<TfrmMain>();
    frmMain->setMessagePresenter(showMessage);
    auto DM1 = createDataModule(*frmMain, showMessage);
    frmMain->setDataModule(DM1.get());
    auto FormSetting = std::make_unique<TFormSetting>(
        *frmMain, frmMain->ComPort1, *frmMain->ComComboBox1, showMessage, frmMain.get());
    frmMain->setSettingsDialog(FormSetting.get());
    QObject::connect(&endOfSession, &TerminationSignals::received, frmMain.get(),
                     [window = frmMain.get()](int signalNumber) {
                         logSupportEvent(
                             QStringLiteral("Signal %1 (%2) received: the window closes")
                                 .arg(signalNumber)
                                 .arg(QString::fromLocal8Bit(::strsignal(signalNumber))));
                         window->closeForSignal();
                     });

    // Showing the window runs its first display (FormShow) to the end, message
    // boxes included. A failed connection then ends the run without entering
    // the loop, so no command can run, and a journal left behind waits for a
    // start that reaches the database. A posted quit request would not do: the
    // event loop of any message box that start-up shows takes it from the queue.
    frmMain->show();
    int exitCode = 0;
    if (!DM1->connectionFailed() && (!journal || resumeCount(*frmMain, *journal, showMessage))) {
        logSupportEvent(QStringLiteral("Ready to count"));
        exitCode = QApplication::exec();
        if (journal)
            endJournal(*journal, *frmMain);
    }

    frmMain->setSettingsDialog(nullptr);
    FormSetting.reset();
    frmMain->setDataModule(nullptr);
    DM1.reset();
    frmMain.reset();
    return exitCode;
}

} // namespace

int runProgram(const MessagePresenter& showMessageOnScreen)
{
    logSupportEvent(QStringLiteral("Start: stocktake %1, process %2, POS prefix %3")
                        .arg(QStringLiteral(STOCKTAKE_VERSION))
                        .arg(QCoreApplication::applicationPid())
                        .arg(posPrefix()));
    const int exitCode = runWindow(loggingEachMessage(showMessageOnScreen));
    logSupportEvent(QStringLiteral("End: exit code %1").arg(exitCode));
    return exitCode;
}
