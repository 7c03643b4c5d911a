#pragma once

#include "CountState.h"
#include "JournalRecords.h"
#include "platform/JournalFile.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// The journal of the count of one POS installation: every change of the count, appended to a file
// before the change's handler returns, so that a start after a crash, a kill or a power cut can put
// the count back as it was. Changes are synced within a second, a command's result and the start
// and end of an import at once. An import's buffer changes come back together or not at all
// (JournalRecords.h), so a stop during one restores the buffer as it was before it. Once the file
// has grown well past the state it describes, a checkpoint writes the state afresh, never during an
// import (the session holds it off).
// A journal deleted or replaced while the count runs (a cleanup script) is noticed at each sync and
// on a timer while the count sits idle, and written afresh from the whole count.
// Holds the installation's journal lock for as long as it lives: one window per count. A journal
// that cannot be written is reported (failed) and writes nothing more until a checkpoint succeeds:
// the session tries one at each command's result, and the journal says when the count is
// protected again. Lives on the user-interface thread.
class CountJournal : public QObject
{
    Q_OBJECT

public:
    enum class Durability
    {
        WithinASecond,
        Now,
    };
    // What a failure means for the count.
    enum class Failure
    {
        // Changes from now on would be lost if the program stopped.
        CountNotSaved,
        // The file left on disk is older than the count and could not be set aside: a start
        // would restore it, uploaded rows included.
        StaleJournalLeft,
    };
    Q_ENUM(Failure)

    // Where the journal of the installation under the POS prefix lives.
    static QString defaultPath();

    // Takes the journal's lock; raises FileLocked when another window holds it, FileError when
    // the folder or the lock cannot be made.
    explicit CountJournal(const QString& path = defaultPath(), QObject* parent = nullptr,
                          JournalFileCalls& calls = JournalFileCalls::system());

    const QString& path() const { return m_file.path(); }

    // What a run that did not end cleanly left behind; nothing after a clean end. Raises
    // FileError when the file is there but cannot be read.
    std::optional<JournalRecords::Reading> leftBehind() const;
    // Keeps a copy of the file left behind aside as `kind` ("damaged"; JournalFile::keepCopyAside)
    // and returns its name; raises FileError when it cannot. The next checkpoint replaces the
    // file.
    QString keepCopyAside(const QString& kind);
    // Journals set aside as stale beside this one, oldest first.
    QStringList staleJournals() const;
    // Writes a checkpoint of the whole count when the file has gone: the session's, which knows
    // when the count is consistent. Starts the idle check.
    void setCheckpointWriter(std::function<void()> writeCheckpoint);
    // The journal starts afresh, holding this state; after a failure, the count is protected
    // again when this succeeds.
    void checkpoint(const CountState& state);
    bool hasFailed() const { return m_failed; }
    // Whether the next change must go in as a checkpoint: the journal failed, or its file has
    // gone.
    bool needsCheckpoint() const { return m_failed || m_file.isMissingOrReplaced(); }
    // An upload is about to commit while the journal has failed: what the file holds is older
    // than the count, and a start must not restore it as current. Sets it aside as "stale", or
    // removes it when it cannot.
    void setAsideAsStale();
    // Whether the file has grown enough past a state of about stateBytes for a checkpoint to pay.
    bool checkpointDue(qint64 stateBytes) const;
    void record(const QByteArray& payload, Durability durability);
    void sync();
    // The count ended cleanly: nothing to put back at the next start. Raises FileError when the
    // file could be neither removed nor marked as ended, and would bring the count back.
    void end();
    // The count is left for the next start: synced and closed. Raises FileError when the file
    // does not hold the whole count (it failed earlier, or now).
    void keepForNextStart();

signals:
    // The journal cannot be written (`reason` names the file and the system's reason), or a stale
    // file could not be set aside.
    void failed(const QString& reason, CountJournal::Failure failure);
    // A checkpoint succeeded after a failure: the file holds the whole count again.
    void protectedAgain();

private:
    void fail(const FileError& error, Failure failure = Failure::CountNotSaved);
    // True when the file had gone and a checkpoint was asked for.
    bool writeAfreshWhenGone();

    JournalFile m_file;
    std::optional<JournalRecords::Framer> m_framer;
    QTimer m_syncTimer;
    QTimer m_idleCheck;
    std::function<void()> m_writeCheckpoint;
    bool m_failed = false;
};
