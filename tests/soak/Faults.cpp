/*
 * Disturbs a running soak by stopping or killing stations and the server, holding or cutting the
 * proxy's connections, and filling or failing journal disks. Each turn of run() waits a little,
 * lets nextKind() choose and calls that kind's function, which returns false if it found no usable
 * target. The count of successes then steers the next choice. Waits, targets and choices all draw
 * from one seeded generator, so adding or reordering a draw changes what a given seed produces.
 */
#include "Faults.h"

#include "FirebirdTestServer.h"
#include "LoopbackProxy.h"
#include "SoakPlan.h"
#include "Station.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A tmpfs lives in memory, so the limit keeps filling it quick and cheap for the machine.
constexpr const char* journalDiskSize = "size=8m";
constexpr std::chrono::minutes everyKindGrace{5};

// Writes blocks of `size` until the disk refuses one.
void writeUntilFull(int file, size_t size)
{
    const std::vector<char> zeros(size, 0);
    // Near the end a write may store just part of its block. That still counts as progress, so the
    // loop ends only when nothing at all could be written.
    while (::write(file, zeros.data(), zeros.size()) > 0) {
    }
}

} // namespace

std::unique_ptr<JournalDisk> JournalDisk::mount(const QString& folder, QString& whyNot)
{
    // The folder must exist already, as a mount needs a mount point.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, journalDiskSize) != 0) {
        whyNot = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<JournalDisk>(new JournalDisk(folder));
}

// MNT_DETACH takes the folder out of the tree even while a process has files open in it, where a
// plain unmount would fail as busy.
JournalDisk::~JournalDisk()
{
    ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void JournalDisk::fill()
{
    const int file = ::open(QFile::encodeName(fillerPath()).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    // Large blocks fill most of the disk quickly, and the smaller ones then take the room a large
    // block no longer fits in, down to single bytes.
    writeUntilFull(file, 1 << 20);
    writeUntilFull(file, 4096);
    writeUntilFull(file, 1);
    ::close(file);
}

void JournalDisk::free()
{
    QFile::remove(fillerPath());
}

FaultSchedule::FaultSchedule(Targets targets, quint64 seed, const QString& logPath)
    : m_targets(std::move(targets)), m_random(seed), m_log(logPath)
{
    // The disk-full kind is added only when at least one disk was mounted. Otherwise it could
    // never fire, and everyKindFired() would stay false to the end of the run.
    addKinds(std::any_of(m_targets.journalDisks.cbegin(), m_targets.journalDisks.cend(),
                         [](const JournalDisk* disk) { return disk != nullptr; }));
    for (size_t kind = 0; kind < m_kinds.size(); ++kind)
        m_firstRound.push_back(kind);
    std::shuffle(m_firstRound.begin(), m_firstRound.end(), m_random);
}

void FaultSchedule::addKinds(bool withJournalDisks)
{
    // With a bound of 31 s the short stop lasts 2 to 23 s and the long one 34 to 41 s, so neither
    // comes near the bound itself. The short range needs a bound of at least 10 s, or its ends
    // would be the wrong way round.
    const std::chrono::milliseconds bound = m_targets.noAnswerBound;
    // The functions capture `this`, so a copied or moved schedule would go on calling the old
    // object. The order here is also the order of fired() and of the retries in nextKind().
    m_kinds = {
        {QStringLiteral("station killed (SIGKILL) and started again"),
         [this] { return signalAStation(SIGKILL); }},
        {QStringLiteral("station ended by SIGTERM and started again"),
         [this] { return signalAStation(SIGTERM); }},
        {QStringLiteral("station killed at its upload's commit (in doubt)"),
         [this] { return killAtACommit(); }},
        {QStringLiteral("server stopped (SIGSTOP) for less than the no-answer bound"),
         [this, bound] { return stopTheServer(between(2s, bound - 8s)); }},
        {QStringLiteral("server stopped (SIGSTOP) for longer than the no-answer bound"),
         [this, bound] { return stopTheServer(between(bound + 3s, bound + 10s)); }},
        {QStringLiteral("server killed and started again"), [this] { return killTheServer(); }},
        {QStringLiteral("proxy stalled, then forwarding again"),
         [this] { return stallTheProxy(); }},
        {QStringLiteral("proxy reset every connection (RST) mid-statement"),
         [this] { return dropConnections(true); }},
        {QStringLiteral("proxy closed every connection (FIN) mid-statement"),
         [this] { return dropConnections(false); }},
        {QStringLiteral("journal's disk failing (every file call EIO)"),
         [this] { return failAJournalDisk(); }},
        {QStringLiteral("two stations to press Upload on the same bays at once"),
         [this] { return collideTwoUploads(); }},
    };
    if (withJournalDisks)
        m_kinds.push_back(
            {QStringLiteral("journal's disk full"), [this] { return fillAJournalDisk(); }});
}

void FaultSchedule::run(std::chrono::seconds length)
{
    const QDeadlineTimer deadline(length);
    // A short run goes on until every kind has fired, within limits.
    const QDeadlineTimer limit(length + everyKindGrace);
    // The time is checked between faults and never cuts one short. A run of 3 minutes thus ends
    // after 3 to 8 minutes, plus the wait and the fault that were under way.
    while (!deadline.hasExpired() || (!everyKindFired() && !limit.hasExpired())) {
        std::this_thread::sleep_for(between(1s, 4s));
        Kind& kind = nextKind();
        log(QStringLiteral("%1 ...").arg(kind.name));
        // Blocks for as long as the fault lasts, which keeps timed faults from overlapping. The
        // kill at a commit and the colliding uploads are merely arranged here and count as fired
        // once that is done.
        const bool fired = kind.inject();
        if (fired)
            ++kind.fired;
        log(fired ? QStringLiteral("%1: done").arg(kind.name)
                  : QStringLiteral("%1: no station at a safe moment, later").arg(kind.name));
    }
}

bool FaultSchedule::everyKindFired() const
{
    return std::all_of(m_kinds.cbegin(), m_kinds.cend(),
                       [](const Kind& kind) { return kind.fired > 0; });
}

QList<std::pair<QString, int>> FaultSchedule::fired() const
{
    QList<std::pair<QString, int>> counts;
    for (const Kind& kind : m_kinds)
        counts.append({kind.name, kind.fired});
    return counts;
}

FaultSchedule::Kind& FaultSchedule::nextKind()
{
    if (!m_firstRound.empty()) {
        const size_t first = m_firstRound.front();
        m_firstRound.erase(m_firstRound.begin());
        return m_kinds[first];
    }
    // Reached when the first round is used up. A kind that returned false then still has a count
    // of 0 and is chosen on every turn until it succeeds; only after that does the even draw
    // begin.
    const auto neverFired = std::find_if(m_kinds.begin(), m_kinds.end(),
                                         [](const Kind& kind) { return kind.fired == 0; });
    if (neverFired != m_kinds.end())
        return *neverFired;
    return m_kinds[std::uniform_int_distribution<size_t>(0, m_kinds.size() - 1)(m_random)];
}

bool FaultSchedule::signalAStation(int signalNumber)
{
    // Each station is asked once, and the first that accepts the signal ends the search. Stations
    // are numbered from 0 in the code and from 1 in the log.
    for (const int station : stationsInRandomOrder()) {
        if (m_targets.stations[size_t(station)]->signalIfSafe(signalNumber)) {
            log(QStringLiteral("station %1 signalled").arg(station + 1));
            return true;
        }
    }
    return false;
}

bool FaultSchedule::stopTheServer(std::chrono::milliseconds length)
{
    log(QStringLiteral("server stopped for %1 ms").arg(length.count()));
    m_targets.server.pause();
    std::this_thread::sleep_for(length);
    m_targets.server.resume();
    return true;
}

bool FaultSchedule::killTheServer()
{
    m_targets.server.kill();
    std::this_thread::sleep_for(between(1s, 5s));
    // Up to five attempts, 2 s apart. The fifth failure is passed on and ends run(), since a soak
    // without its server has nothing left to test.
    for (int attempt = 1;; ++attempt) {
        try {
            m_targets.server.start();
            return true;
        } catch (const std::runtime_error& failure) {
            log(QStringLiteral("server start %1 failed: %2").arg(attempt).arg(failure.what()));
            if (attempt == 5)
                throw;
            std::this_thread::sleep_for(2s);
        }
    }
}

bool FaultSchedule::stallTheProxy()
{
    m_targets.proxy.hold();
    std::this_thread::sleep_for(between(2s, 12s));
    m_targets.proxy.forward();
    return true;
}

// Held first for a moment, so that statements are on their way when the connections end.
bool FaultSchedule::dropConnections(bool reset)
{
    m_targets.proxy.hold();
    std::this_thread::sleep_for(between(200ms, 2s));
    m_targets.proxy.dropConnections(reset ? LoopbackProxy::Ending::Reset
                                          : LoopbackProxy::Ending::Close);
    // Without this, the connections that stations open afterwards would be held as well.
    m_targets.proxy.forward();
    return true;
}

bool FaultSchedule::fillAJournalDisk()
{
    for (const int station : stationsInRandomOrder()) {
        JournalDisk* disk = m_targets.journalDisks[size_t(station)];
        if (!disk)
            continue;
        Station& target = *m_targets.stations[size_t(station)];
        log(QStringLiteral("station %1's journal disk filled").arg(station + 1));
        // The station is told before the disk fills, and told of the end only after the room is
        // free again, so that a write failing through this fault falls between the two calls.
        target.journalDiskFault(true);
        disk->fill();
        std::this_thread::sleep_for(between(3s, 15s));
        disk->free();
        target.journalDiskFault(false);
        return true;
    }
    return false;
}

bool FaultSchedule::failAJournalDisk()
{
    for (const int station : stationsInRandomOrder()) {
        Station& target = *m_targets.stations[size_t(station)];
        const qint64 process = target.processId();
        // 0 stands for no running process. It must not reach kill(), where process 0 means the
        // caller's whole process group, this program included.
        if (process == 0)
            continue;
        log(QStringLiteral("station %1's journal disk failing").arg(station + 1));
        target.journalDiskFault(true);
        ::kill(pid_t(process), SIGUSR1);
        std::this_thread::sleep_for(between(3s, 15s));
        ::kill(pid_t(process), SIGUSR2);
        target.journalDiskFault(false);
        return true;
    }
    return false;
}

bool FaultSchedule::collideTwoUploads()
{
    // The order holds each station once, so its first two entries are always two different
    // stations.
    const std::vector<int> stations = stationsInRandomOrder();
    if (stations.size() < 2)
        return false;
    log(QStringLiteral("stations %1 and %2 share their next batches' bays and upload them at once")
            .arg(stations[0] + 1)
            .arg(stations[1] + 1));
    m_targets.plan.shareNextBatches(stations[0], stations[1]);
    return true;
}

// Just before the commit leaves or a moment after, so that the upload turns out not saved or
// saved when the station settles it after its restart.
bool FaultSchedule::killAtACommit()
{
    // Needs at least one station, as front() of an empty vector is undefined.
    const int station = stationsInRandomOrder().front();
    const bool afterItLeft = std::bernoulli_distribution(0.5)(m_random);
    log(QStringLiteral("station %1 to be killed at its next commit, %2")
            .arg(station + 1)
            .arg(afterItLeft ? QStringLiteral("after it left")
                             : QStringLiteral("before it leaves")));
    m_targets.stations[size_t(station)]->killAtNextCommit(afterItLeft);
    return true;
}

std::vector<int> FaultSchedule::stationsInRandomOrder()
{
    std::vector<int> order(m_targets.stations.size());
    for (size_t index = 0; index < order.size(); ++index)
        order[index] = int(index);
    std::shuffle(order.begin(), order.end(), m_random);
    return order;
}

// Both ends can be drawn. `least` must not be greater than `most`, which the distribution
// requires.
std::chrono::milliseconds FaultSchedule::between(std::chrono::milliseconds least,
                                                 std::chrono::milliseconds most)
{
    return std::chrono::milliseconds(
        std::uniform_int_distribution<qint64>(least.count(), most.count())(m_random));
}

void FaultSchedule::log(const QString& text)
{
    m_log.write(text);
}
