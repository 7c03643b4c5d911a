/*
 * Keeps counters that several threads may raise, with the text of the name as the key. Each call
 * locks for itself, so two values read one after the other can belong to different moments.
 */
#pragma once

#include <QMap>
#include <QString>

#include <mutex>

// What happened in a soak, counted by name as the stations and the faults go. Thread-safe.
class SoakTally
{
public:
    void add(const QString& what, int count = 1)
    {
        const std::lock_guard lock(m_mutex);
        // A name not met before is inserted at 0 first.
        m_counts[what] += count;
    }
    int value(const QString& what) const
    {
        const std::lock_guard lock(m_mutex);
        // An unknown name reads as 0 and is not inserted.
        return m_counts.value(what);
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, int> m_counts;
};

// The names the stations count under.
namespace Counted {
inline const QString batches = QStringLiteral("batches");
inline const QString uploads = QStringLiteral("uploads");
inline const QString uploadsRefused = QStringLiteral("uploads that failed and were repeated");
inline const QString uploadsToldInDoubt = QStringLiteral("uploads told in doubt at the time");
inline const QString settledSaved = QStringLiteral("in doubt, settled as saved");
inline const QString settledNotSaved = QStringLiteral("in doubt, settled as not saved");
// Goes up once for an upload that left more error rows than before, however many rows came back.
inline const QString rowsTakenBack = QStringLiteral("bays found counted at the upload");
inline const QString bayPrints = QStringLiteral("Print Bay");
inline const QString restarts = QStringLiteral("station restarts");
inline const QString startsWithoutDatabase = QStringLiteral("starts without the database");
// Such a station is killed and started again, so it also counts under restarts.
inline const QString unanswered = QStringLiteral("stations that stopped answering");
inline const QString journalFailuresTold = QStringLiteral("journal failures told");
inline const QString collisionsMet = QStringLiteral("uploads pressed at once on the same bays");
} // namespace Counted
