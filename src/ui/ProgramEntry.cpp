#include "ProgramEntry.h"

#include "count/CountJournal.h"
#include "data/DataModule.h"
#include "data/FirebirdClient.h"
#include "platform/TerminationSignals.h"
#include "ui/DesignedFont.h"
#include "ui/FormMain.h"
#include "ui/frmSetting.h"

#include <QApplication>

#include <memory>

namespace {

const QString countOpenElsewhere =
    QStringLiteral("The count of this POS installation is open in another window. Carry on "
                   "counting there; this window closes.");
const QString countRestored =
    QStringLiteral("The count that was open when the program last stopped has been restored.");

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
    showMessage(countRestored);
    try {
        session.settleUploadInDoubt();
        frmMain.showCount();
    } catch (const StockTakeError& failure) {
        showMessage(failure.message());
    }
    return true;
}

// The journal ends with the count, unless the count was left for the next start.
void endJournal(CountJournal& journal, const TfrmMain& frmMain)
{
    if (frmMain.countKeptForNextStart())
        journal.sync();
    else
        journal.end();
}

} // namespace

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
                     &TfrmMain::closeForSignal);

    // Showing the window runs its first display (FormShow) to the end, message
    // boxes included. A failed connection then ends the run without entering
    // the loop, so no command can run, and a journal left behind waits for a
    // start that reaches the database. A posted quit request would not do: the
    // event loop of any message box that start-up shows takes it from the queue.
    frmMain->show();
    int exitCode = 0;
    if (!DM1->connectionFailed() && (!journal || resumeCount(*frmMain, *journal, showMessage))) {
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
