#include "ProgramEntry.h"

#include "count/CountJournal.h"
#include "count/JournalKeeper.h"
#include "data/DataModule.h"
#include "data/DatabaseCalls.h"
#include "data/FirebirdClient.h"
#include "data/PosSettings.h"
#include "platform/FixedPaths.h"
#include "platform/SupportLog.h"
#include "platform/TerminationSignals.h"
#include "platform/UnplannedExit.h"
#include "ui/DatabaseWaitLoop.h"
#include "ui/DesignedFont.h"
#include "ui/FormMain.h"
#include "ui/frmSetting.h"

#include <QApplication>
#include <QFileInfo>

#include <cstring>
#include <memory>

namespace {

// How long the end of the run waits for threads of calls that were given up to end.
constexpr std::chrono::seconds endOfRunWait{2};

const QString countOpenElsewhere =
    QStringLiteral("The count of this POS installation is open in another window. Carry on "
                   "counting there; this window closes.");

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
std::unique_ptr<CountJournal> openJournal(const MessagePresenter& showMessage,
                                          JournalFileCalls& journalCalls)
{
    try {
        return std::make_unique<CountJournal>(CountJournal::defaultPath(), nullptr, journalCalls);
    } catch (const FileLocked&) {
        throw;
    } catch (const FileError& failure) {
        showMessage(JournalKeeper::unopenedMessage(failure));
        return nullptr;
    }
}

// The count the last run left, restored and shown with what the start has to tell; then the
// journal goes on from it. False when what was left cannot be read or kept: the run ends.
bool resumeCount(TfrmMain& frmMain, JournalKeeper& keeper, const MessagePresenter& showMessage)
{
    const JournalKeeper::Resumption resumption = keeper.resume();
    frmMain.showCount();
    for (const OperatorMessage& message : resumption.messages)
        showMessage(message);
    return resumption.goesOn;
}

} // namespace

std::unique_ptr<TDM1> createDataModule(TfrmMain& frmMain, const MessagePresenter& showMessage)
{
    auto DM1 = std::make_unique<TDM1>(frmMain, frmMain.session().currentItem);
    if (DM1->connectionFailed())
        showMessage(DM1->connectionFailure());
    return DM1;
}

namespace {

// The window's run, from the check for an installation to the end of the message loop.
int runWindow(const MessagePresenter& showMessage, JournalFileCalls& journalCalls)
{
    if (const std::optional<AbsentInstallation> absent = absentInstallation()) {
        showMessage(firstStartMessage(*absent));
        return 0;
    }
    loadDesignedFont();
    std::unique_ptr<CountJournal> journal;
    try {
        journal = openJournal(showMessage, journalCalls);
    } catch (const FileLocked&) {
        showMessage(countOpenElsewhere);
        return 0;
    }
    // Before the first connection, so that the client library's own handlers, if it installs
    // them when it attaches, find the program's and leave them in place.
    TerminationSignals endOfSession;
    FirebirdClient::refuseShutdownOnSignals();

    auto frmMain = std::make_unique<TfrmMain>();
    std::optional<JournalKeeper> keeper;
    // Qt ends the run itself when the display goes away: the count is kept as at a signal.
    const UnplannedExit displayLost([&frmMain, &keeper](int status) {
        logSupportEvent(QStringLiteral("The run ends from inside the window system (the display "
                                       "went away): the count is kept as at a signal"));
        if (keeper && frmMain)
            keeper->finish(frmMain->session().keepsSomethingForNextStart());
        logSupportEvent(QStringLiteral("End: exit code %1").arg(status));
    });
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
    if (journal)
        keeper.emplace(frmMain->session(), *journal, showMessage);
    if (!DM1->connectionFailed() && (!keeper || resumeCount(*frmMain, *keeper, showMessage))) {
        logSupportEvent(QStringLiteral("Ready to count"));
        exitCode = QApplication::exec();
        // The operator who closed the window hears it; a session that is ending does not wait.
        if (const std::optional<OperatorMessage> failure =
                keeper ? keeper->finish(frmMain->countKeptForNextStart()) : std::nullopt;
            failure && !frmMain->closedForSignal())
            showMessage(*failure);
    }
    keeper.reset();

    frmMain->setSettingsDialog(nullptr);
    FormSetting.reset();
    frmMain->setDataModule(nullptr);
    // The end of the run waits for the database a few seconds at most.
    DM1->IBDatabase1.setCallWait(waitBlockingAtMost(DatabaseWaitLoop::endingWait));
    DM1.reset();
    frmMain.reset();
    return exitCode;
}

} // namespace

int endRefusedDesktopStart(const QString& reason, const MessagePresenter& showMessageOnScreen)
{
    logSupportEvent(QStringLiteral("Start: stocktake %1, process %2, from the desktop")
                        .arg(QStringLiteral(STOCKTAKE_VERSION))
                        .arg(QCoreApplication::applicationPid()));
    loggingEachMessage(showMessageOnScreen)(
        {QStringLiteral("The credentials file was refused, so the program ends."),
         reason + QStringLiteral("\n\nThe program does not start without it: it would open "
                                 "another installation, or none, with other credentials.")});
    logSupportEvent(QStringLiteral("End: exit code 0"));
    return 0;
}

int runProgram(const MessagePresenter& showMessageOnScreen, JournalFileCalls& journalCalls)
{
    logSupportEvent(QStringLiteral("Start: stocktake %1, process %2, POS prefix %3")
                        .arg(QStringLiteral(STOCKTAKE_VERSION))
                        .arg(QCoreApplication::applicationPid())
                        .arg(posPrefix()));
    const int exitCode = runWindow(loggingEachMessage(showMessageOnScreen), journalCalls);
    // The count and its lock are let go of by now. A database call still running on a thread left
    // behind would hold the client library's shutdown at exit for good.
    const bool callsEnded = detachedCallThreadsEnded(endOfRunWait);
    if (!callsEnded)
        logSupportEvent(QStringLiteral("A call to the database has still not ended: the program "
                                       "ends without the database client's shutdown"));
    logSupportEvent(QStringLiteral("End: exit code %1").arg(exitCode));
    if (!callsEnded)
        leaveAtOnce(exitCode);
    return exitCode;
}
