#pragma once

#include "count/CountJournal.h"
#include "count/CountSession.h"
#include "platform/OperatorMessage.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// The journal's life beside the count: what a start restores from it and tells the operator, its
// failures and recoveries told as they happen, and its end. The window only shows what this
// tells and orders the start. Lives on the user-interface thread.
class JournalKeeper : public QObject
{
    Q_OBJECT

public:
    using Tell = std::function<void(const OperatorMessage&)>;

    // What a start found.
    struct Resumption
    {
        // False when what the last run left cannot be read or kept aside: it stays as it is for
        // a start that can, and the run ends.
        bool goesOn = true;
        QList<OperatorMessage> messages;
    };

    // What the operator is told when the journal cannot even be made at the start: the count
    // goes on without it.
    static OperatorMessage unopenedMessage(const FileError& failure);

    // From now on the journal's failures, and its recoveries, are told through `tell` once the
    // handler that met them has returned, and the command it ran in (CountSession::afterCommand):
    // a failure during resume() included.
    JournalKeeper(CountSession& session, CountJournal& journal, Tell tell);

    // A count left by a run that did not end cleanly comes back as it was, what could not be read
    // is kept aside, stale journals are named and left alone, and an upload that was in doubt is
    // settled; then the journal goes on from the count as it stands.
    Resumption resume();
    // The journal ends with the count, unless the count is kept for the next start. Returns what
    // the operator must hear before the program ends when that failed: the next start would bring
    // back a count that ended, or might not bring back the one kept.
    std::optional<OperatorMessage> finish(bool keptForNextStart);

private:
    void tellFailure(const QString& reason, CountJournal::Failure failure);
    void tellProtectedAgain();
    std::optional<QString> restoreLeftBehind(const JournalRecords::Reading& left);
    std::optional<OperatorMessage> settleUploadLeftInDoubt();

    CountSession& m_session;
    CountJournal& m_journal;
    Tell m_tell;
};
