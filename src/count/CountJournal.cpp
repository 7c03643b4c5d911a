#include "count/CountJournal.h"

#include "platform/FixedPaths.h"
#include "platform/SupportLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <utility>

namespace {

constexpr int syncWithinMs = 1000;
// How often an idle count looks whether its journal is still there: two system calls each time.
constexpr int idleCheckEveryMs = 2000;
// Below this size the file is never rewritten; above it, once it holds twice what a checkpoint
// would, so that rewriting costs at most as much again as the appends did, and a large buffer
// examined or removed does not stay in the file.
constexpr qint64 smallestRewrittenJournal = 8 * 1024 * 1024;

// The bytes of a journal whose first record is `payload`, and the framer that appends after it.
std::pair<QByteArray, JournalRecords::Framer> journalOpenedWith(const QByteArray& payload)
{
    const quint32 salt = QRandomGenerator::global()->generate();
    JournalRecords::Framer framer(salt);
    QByteArray bytes = JournalRecords::header(salt) + framer.frame(payload);
    return {std::move(bytes), framer};
}

} // namespace

QString CountJournal::defaultPath()
{
    return programFolder() + QStringLiteral("/count.journal");
}

CountJournal::CountJournal(const QString& path, QObject* parent, JournalFileCalls& calls)
    : QObject(parent), m_file(path, calls)
{
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(syncWithinMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &CountJournal::sync);
    m_idleCheck.setInterval(idleCheckEveryMs);
    connect(&m_idleCheck, &QTimer::timeout, this, &CountJournal::writeAfreshWhenGone);
}

std::optional<JournalRecords::Reading> CountJournal::leftBehind() const
{
    const std::optional<QByteArray> bytes = m_file.readExisting();
    if (!bytes)
        return std::nullopt;
    JournalRecords::Reading reading = JournalRecords::read(*bytes);
    if (reading.countEnded) {
        logSupportEvent(QStringLiteral("The journal \"%1\" holds a count that ended, whose file "
                                       "could not be removed then: nothing to restore")
                            .arg(path()));
        return std::nullopt;
    }
    return reading;
}

QString CountJournal::keepCopyAside(const QString& kind)
{
    return m_file.keepCopyAside(kind);
}

QStringList CountJournal::staleJournals() const
{
    const QFileInfo file(path());
    const QFileInfoList stale =
        QDir(file.absolutePath())
            .entryInfoList({file.fileName() + QStringLiteral(".stale-*")}, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QFileInfo& each : stale)
        paths << each.absoluteFilePath();
    return paths;
}

void CountJournal::setCheckpointWriter(std::function<void()> writeCheckpoint)
{
    m_writeCheckpoint = std::move(writeCheckpoint);
    m_idleCheck.start();
}

void CountJournal::checkpoint(const CountState& state)
{
    const bool gone = !m_failed && m_file.isMissingOrReplaced();
    auto [bytes, framer] = journalOpenedWith(JournalRecords::checkpoint(state));
    try {
        m_file.replace(bytes);
    } catch (const FileError& error) {
        fail(error);
        return;
    }
    m_framer = framer;
    m_syncTimer.stop();
    if (gone)
        logSupportEvent(QStringLiteral("The journal \"%1\" was deleted or replaced while the count "
                                       "ran; it was written afresh from the whole count")
                            .arg(path()));
    if (std::exchange(m_failed, false)) {
        logSupportEvent(
            QStringLiteral("The journal \"%1\" holds the whole count again").arg(path()));
        emit protectedAgain();
    }
}

void CountJournal::setAsideAsStale()
{
    // Nothing at the path (deleted, and no checkpoint since) is nothing a start could restore.
    if (!QFileInfo::exists(path()))
        return;
    m_framer.reset();
    m_syncTimer.stop();
    try {
        const QString aside = m_file.setAside(QStringLiteral("stale"));
        logSupportEvent(QStringLiteral("An upload commits while the journal cannot be written: "
                                       "the journal, older than the count, was set aside as \"%1\"")
                            .arg(aside));
        return;
    } catch (const FileError& error) {
        logSupportEvent(QStringLiteral("The journal, older than the count, could not be set aside: "
                                       "%1")
                            .arg(error.message()));
        // Kept for support only; a start must not restore it.
        try {
            m_file.remove();
            logSupportEvent(QStringLiteral("It was removed instead"));
        } catch (const FileError&) {
            fail(error, Failure::StaleJournalLeft);
        }
    }
}

bool CountJournal::checkpointDue(qint64 stateBytes) const
{
    return !m_failed && m_file.size() > qMax(smallestRewrittenJournal, 2 * stateBytes);
}

void CountJournal::record(const QByteArray& payload, Durability durability)
{
    if (m_failed || !m_framer)
        return;
    try {
        m_file.append(m_framer->frame(payload));
        if (durability == Durability::Now)
            m_file.sync();
    } catch (const FileError& error) {
        fail(error);
        return;
    }
    if (durability == Durability::Now)
        m_syncTimer.stop();
    else if (!m_syncTimer.isActive())
        m_syncTimer.start();
}

void CountJournal::sync()
{
    m_syncTimer.stop();
    if (m_failed || writeAfreshWhenGone())
        return;
    try {
        m_file.sync();
    } catch (const FileError& error) {
        fail(error);
    }
}

bool CountJournal::writeAfreshWhenGone()
{
    if (m_failed || !m_writeCheckpoint || !m_file.isMissingOrReplaced())
        return false;
    m_writeCheckpoint();
    return true;
}

// Marked as ended before it is removed: a removal that fails, or a stop between the two, leaves
// nothing that a start restores. Either one alone ends the count.
void CountJournal::end()
{
    m_syncTimer.stop();
    m_idleCheck.stop();
    m_framer.reset();
    bool marked = true;
    try {
        m_file.replace(journalOpenedWith(JournalRecords::countEnded()).first);
    } catch (const FileError& failure) {
        marked = false;
        logSupportEvent(
            QStringLiteral("The journal could not be marked as ended: %1").arg(failure.message()));
    }
    try {
        m_file.remove();
    } catch (const FileError& failure) {
        if (!marked)
            throw;
        logSupportEvent(QStringLiteral("The journal, marked as ended, could not be removed: %1")
                            .arg(failure.message()));
    }
}

void CountJournal::keepForNextStart()
{
    m_syncTimer.stop();
    m_idleCheck.stop();
    if (m_failed)
        throw FileError(QStringLiteral("\"%1\" has not been written since it failed").arg(path()));
    m_file.sync();
    m_file.close();
}

// A failure is told when it begins; the checkpoints tried after it that fail too are the same
// failure.
void CountJournal::fail(const FileError& error, Failure failure)
{
    m_syncTimer.stop();
    if (std::exchange(m_failed, true) && failure == Failure::CountNotSaved)
        return;
    logSupportEvent(QStringLiteral("The journal failed: %1").arg(error.message()));
    emit failed(error.message(), failure);
}
