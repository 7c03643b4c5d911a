#include "count/CountJournal.h"

#include "platform/FixedPaths.h"

#include <QRandomGenerator>

namespace {

constexpr int syncWithinMs = 1000;
// Below this size the file is never rewritten; above it, once it holds twice what a checkpoint
// would, so that rewriting costs at most as much again as the appends did, and a large buffer
// examined or removed does not stay in the file.
constexpr qint64 smallestRewrittenJournal = 8 * 1024 * 1024;

} // namespace

QString CountJournal::defaultPath()
{
    return programFolder() + QStringLiteral("/count.journal");
}

CountJournal::CountJournal(const QString& path, QObject* parent) : QObject(parent), m_file(path)
{
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(syncWithinMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &CountJournal::sync);
}

std::optional<JournalRecords::Reading> CountJournal::leftBehind() const
{
    const std::optional<QByteArray> bytes = m_file.readExisting();
    if (!bytes)
        return std::nullopt;
    return JournalRecords::read(*bytes);
}

void CountJournal::checkpoint(const CountState& state)
{
    if (m_failed)
        return;
    const quint32 salt = QRandomGenerator::global()->generate();
    JournalRecords::Framer framer(salt);
    const QByteArray checkpointRecord = framer.frame(JournalRecords::checkpoint(state));
    try {
        m_file.replace(JournalRecords::header(salt) + checkpointRecord);
    } catch (const FileError& error) {
        fail(error);
        return;
    }
    m_framer = framer;
    m_syncTimer.stop();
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
    if (m_failed)
        return;
    try {
        m_file.sync();
    } catch (const FileError& error) {
        fail(error);
    }
}

void CountJournal::end()
{
    m_syncTimer.stop();
    m_framer.reset();
    try {
        m_file.remove();
    } catch (const FileError& error) {
        fail(error);
    }
}

void CountJournal::fail(const FileError& error)
{
    m_failed = true;
    m_syncTimer.stop();
    emit failed(QStringLiteral("The count can no longer be saved as it goes (%1). Counting goes "
                               "on, but what is not uploaded would be lost if the program stopped "
                               "unexpectedly; upload soon.")
                    .arg(error.message()));
}
