/*
 * Brings back the count a stopped run left behind, reports the journal's failures and recoveries
 * while the count runs, and closes the journal at its end. At the start, resume() names stale
 * journals, reads the journal left behind and puts its state into the session; only then does the
 * session get the journal and is an upload in doubt settled. What the start finds comes back in
 * the Resumption, failures and recoveries signalled by the journal go through m_tell, and finish()
 * returns its own message.
 */
#include "count/JournalKeeper.h"

#include "platform/SupportLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString countRestored =
    QStringLiteral("The count that was open when the program last stopped has been restored.");
// Shared by unopenedMessage() and tellFailure(), so a journal that could not be opened and one
// that failed later give the operator the same advice.
const QString countUnprotected =
    QStringLiteral("Counting goes on, but what is not uploaded would be lost if the program "
                   "stopped unexpectedly; upload soon.");

// The time of the last change a journal file holds: its last write.
QString lastChangeOf(const QString& path)
{
    // A file that does not exist has no valid time, which formats to an empty string.
    return QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Serves two failures: a journal that cannot be read, and a damaged one that cannot be copied
// aside. After either, resume() clears goesOn and returns before the session gets the journal.
OperatorMessage unreadableMessage(const FileError& failure)
{
    return {QStringLiteral("The count that was open when the program last stopped cannot be read, "
                           "so the program ends and leaves it as it is."),
            failure.message()};
}

// What a stale journal holds, for the operator who decides what becomes of it.
QString staleHoldings(const QString& path)
{
    // Opened for reading only, since staleMessage() says the file is left as it is. Each outcome
    // is a phrase that completes the sentence there, after the time of the last change.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    // The reading holds decoded copies of the texts, so it outlives the bytes that readAll()
    // returned.
    const JournalRecords::Reading reading = JournalRecords::read(file.readAll());
    return reading.valid ? QStringLiteral("holds ") + holdingsText(holdingsOf(reading.state))
                         : QStringLiteral("holds nothing that can be read");
}

OperatorMessage staleMessage(const QString& path)
{
    // One arg() call fills all three places in a single pass, so a path that itself contains "%2"
    // is not mistaken for a place to fill.
    return {QStringLiteral("A saved count older than the count it belonged to was found and was "
                           "not restored: rows it holds may have been uploaded since."),
            QStringLiteral("The file \"%1\", last changed at %2, %3. It is left as it is for "
                           "support, who can tell which of its rows still need counting.")
                .arg(path, lastChangeOf(path), staleHoldings(path))};
}

// What came back (as it stands once an upload in doubt has been settled), when it was last
// changed, and what could not be read.
OperatorMessage restoredMessage(const JournalRecords::Reading& reading,
                                const CountHoldings& restored, const QString& lastChange,
                                const std::optional<QString>& damagedKeptAs)
{
    // read() also marks a reading that is not valid as damaged, so a copy has been kept by the
    // time the first branch below uses this text.
    const QString keptText =
        damagedKeptAs ? QStringLiteral("It is kept as \"%1\" for support.").arg(*damagedKeptAs)
                      : QString();
    if (!reading.valid)
        return {QStringLiteral("The count that was open when the program last stopped could not "
                               "be read, so nothing was restored."),
                keptText};
    // The holdings come from the session rather than from the reading, because settling an upload
    // may have changed them since the restore.
    QStringList parts{QStringLiteral("Restored: %1, as last changed at %2.")
                          .arg(holdingsText(restored), lastChange)};
    // While reading, the changes of an unfinished import go to a separate buffer that never
    // reaches the state, so the restored buffer lacks them and the import can be repeated from its
    // beginning.
    if (reading.cutImport)
        parts << QStringLiteral("The import of \"%1\" was cut off when the program stopped, so "
                                "the scan buffer is as it was before that import. Import the "
                                "file again.")
                     .arg(*reading.cutImport);
    if (damagedKeptAs)
        parts << QStringLiteral("The rest of the saved count could not be read.") + u' ' + keptText;
    return {countRestored, parts.join(u' ')};
}

} // namespace

OperatorMessage JournalKeeper::unopenedMessage(const FileError& failure)
{
    return {QStringLiteral("The count cannot be saved as it goes."),
            QStringLiteral("%1. %2").arg(failure.message(), countUnprotected)};
}

JournalKeeper::JournalKeeper(CountSession& session, CountJournal& journal, Tell tell)
    : m_session(session), m_journal(journal), m_tell(std::move(tell))
{
    // Queued, so that the handler that met the failure returns first; then held for the end of
    // a command that the event loop delivering it belongs to.
    connect(
        &journal, &CountJournal::failed, this,
        [this](const QString& reason, CountJournal::Failure failure) {
            // Qt drops a queued signal once the keeper is gone, but the function handed over here
            // may run later still, so it checks the QPointer instead of relying on `this`.
            m_session.afterCommand().run([keeper = QPointer(this), reason, failure] {
                if (keeper)
                    keeper->tellFailure(reason, failure);
            });
        },
        Qt::QueuedConnection);
    // Connected the same way as the failure, so that Qt delivers the two signals in the order in
    // which they were emitted.
    connect(
        &journal, &CountJournal::protectedAgain, this,
        [this] {
            m_session.afterCommand().run([keeper = QPointer(this)] {
                if (keeper)
                    keeper->tellProtectedAgain();
            });
        },
        Qt::QueuedConnection);
}

JournalKeeper::Resumption JournalKeeper::resume()
{
    // Each return carries the messages gathered so far, so stale journals are named even when the
    // run cannot go on.
    Resumption resumption;
    for (const QString& stale : m_journal.staleJournals())
        resumption.messages << staleMessage(stale);
    std::optional<JournalRecords::Reading> left;
    try {
        left = m_journal.leftBehind();
    } catch (const FileError& unreadable) {
        resumption.messages << unreadableMessage(unreadable);
        resumption.goesOn = false;
        return resumption;
    }
    // With nothing left behind there is nothing to restore or settle, and the journal goes on from
    // the session's present count.
    if (!left) {
        m_session.keepJournal(m_journal);
        return resumption;
    }
    // Taken before the session gets the journal: a write to the file would replace the time the
    // operator is to be told.
    const QString lastChange = lastChangeOf(m_journal.path());
    std::optional<QString> damagedKeptAs;
    // The copy is made before the session is touched, so a failure here leaves the session without
    // any part of the old count.
    try {
        damagedKeptAs = restoreLeftBehind(*left);
    } catch (const FileError& failure) {
        resumption.messages << unreadableMessage(failure);
        resumption.goesOn = false;
        return resumption;
    }
    // The restore must come first, or the journal would go on from the count the session had
    // before it. Settling comes after, so the session already has its journal when the outcome is
    // known.
    m_session.keepJournal(m_journal);
    const std::optional<OperatorMessage> settled = settleUploadLeftInDoubt();
    resumption.messages << restoredMessage(*left, m_session.holdings(), lastChange, damagedKeptAs);
    if (settled)
        resumption.messages << *settled;
    return resumption;
}

// A copy of a damaged journal is kept aside before anything new is written, so that what could
// not be read is still there for support; raises when it cannot. Returns the copy's name.
std::optional<QString> JournalKeeper::restoreLeftBehind(const JournalRecords::Reading& left)
{
    // Logged before the copy is tried, so support sees what was read even when copying fails.
    logSupportEvent(QStringLiteral("The journal left behind: %1 records read, %2 bytes dropped%3")
                        .arg(left.records)
                        .arg(left.droppedBytes)
                        .arg(left.damaged ? QStringLiteral(", damaged") : QString()));
    std::optional<QString> keptAs;
    // A reading can be both damaged and valid: three good records followed by a bad one give a
    // copy kept aside and a count restored from those three. One that is not valid gives the copy
    // alone.
    if (left.damaged) {
        keptAs = m_journal.keepCopyAside(QStringLiteral("damaged"));
        logSupportEvent(QStringLiteral("The damaged journal was kept as \"%1\"").arg(*keptAs));
    }
    if (left.valid)
        m_session.restore(left.state);
    return keptAs;
}

// What became of an upload that was in doubt when the program stopped, or that it still is.
std::optional<OperatorMessage> JournalKeeper::settleUploadLeftInDoubt()
{
    try {
        // The session's answer is passed on unchanged, no message included. A StockTakeError does
        // not stop the start; it becomes a message that leaves the check to a later command.
        return m_session.settleUploadInDoubt();
    } catch (const StockTakeError& failure) {
        return OperatorMessage(
            QStringLiteral("The last upload before the program stopped may or may not have been "
                           "saved: the next command that needs the database checks it first and "
                           "says what it found."),
            failure.message());
    }
}

// No message means that the journal was ended or kept as asked. A FileError does not leave this
// method; it is logged and turned into the operator's message.
std::optional<OperatorMessage> JournalKeeper::finish(bool keptForNextStart)
{
    try {
        if (!keptForNextStart) {
            m_journal.end();
            return std::nullopt;
        }
        m_journal.keepForNextStart();
        logSupportEvent(
            QStringLiteral("The count is kept for the next start: %1").arg(m_session.summary()));
        return std::nullopt;
    } catch (const FileError& failure) {
        logSupportEvent(QStringLiteral("The journal's end failed: %1").arg(failure.message()));
        // The same failure has opposite effects: a count that should be kept may be missing at the
        // next start, while one that has ended may come back, which is why only the second message
        // names the file to delete.
        if (keptForNextStart)
            return OperatorMessage(
                QStringLiteral("The count could not be saved for the next start."),
                QStringLiteral("%1. The next start may bring back an older count, or none.")
                    .arg(failure.message()));
        return OperatorMessage(
            QStringLiteral("The count has ended, but its saved copy could not be removed."),
            QStringLiteral("%1. The next start would bring the count back: delete the file "
                           "\"%2\" before the program starts again.")
                .arg(failure.message(), m_journal.path()));
    }
}

void JournalKeeper::tellFailure(const QString& reason, CountJournal::Failure failure)
{
    // Returns before the general message, whose advice about saving being tried again does not
    // belong to this case.
    if (failure == CountJournal::Failure::StaleJournalLeft) {
        m_tell({QStringLiteral("The saved count is older than the count and could not be set "
                               "aside."),
                QStringLiteral("%1. If the program is started again, it may bring back rows that "
                               "were uploaded since: compare the ready rows with the bay reports "
                               "before uploading them again.")
                    .arg(reason)});
        return;
    }
    // The promise to say when the count is saved again is met by tellProtectedAgain(), once the
    // journal signals protectedAgain.
    m_tell({QStringLiteral("The count can no longer be saved as it goes."),
            QStringLiteral("%1. %2 The program tries again after each command and says when the "
                           "count is saved again.")
                .arg(reason, countUnprotected)});
}

void JournalKeeper::tellProtectedAgain()
{
    m_tell({QStringLiteral("The count is saved as it goes again."),
            QStringLiteral("The journal \"%1\" holds the whole count once more.")
                .arg(m_journal.path())});
}
