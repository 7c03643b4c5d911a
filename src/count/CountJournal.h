#pragma once

#include "CountState.h"
#include "JournalRecords.h"
#include "platform/JournalFile.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <optional>

// The journal of the count of one POS installation: every change of the count, appended to a file
// before the change's handler returns, so that a start after a crash, a kill or a power cut can put
// the count back as it was. Changes are synced within a second, a command's result and the start
// and end of an import at once. An import's buffer changes come back together or not at all
// (JournalRecords.h), so a stop during one restores the buffer as it was before it. Once the file
// has grown well past the state it describes, a checkpoint writes the state afresh, never during an
// import (the session holds it off).
// Holds the installation's journal lock for as long as it lives: one window per count. A journal
// that cannot be written is reported once (failed) and left alone; the count goes on. Lives on the
// user-interface thread.
class CountJournal : public QObject
{
    Q_OBJECT

public:
    enum class Durability
    {
        WithinASecond,
        Now,
    };

    // Where the journal of the installation under the POS prefix lives.
    static QString defaultPath();

    // Takes the journal's lock; raises FileLocked when another window holds it, FileError when
    // the folder or the lock cannot be made.
    explicit CountJournal(const QString& path = defaultPath(), QObject* parent = nullptr);

    // What a run that did not end cleanly left behind; nothing after a clean end. Raises
    // FileError when the file is there but cannot be read.
    std::optional<JournalRecords::Reading> leftBehind() const;
    // The journal starts afresh, holding this state.
    void checkpoint(const CountState& state);
    // Whether the file has grown enough past a state of about stateBytes for a checkpoint to pay.
    bool checkpointDue(qint64 stateBytes) const;
    void record(const QByteArray& payload, Durability durability);
    void sync();
    // The count ended cleanly: nothing to put back at the next start.
    void end();

signals:
    // The journal cannot be written; after this it writes nothing more.
    void failed(const QString& message);

private:
    void fail(const FileError& error);

    JournalFile m_file;
    std::optional<JournalRecords::Framer> m_framer;
    QTimer m_syncTimer;
    bool m_failed = false;
};
