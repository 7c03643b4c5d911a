// The soak: stations counting at once against one Firebird server on loopback, under faults at
// seeded random moments, and at the end one check that every scanned quantity reached Stock_take
// exactly once. scripts/soak runs it; see the README.

#include "Faults.h"
#include "FirebirdTestServer.h"
#include "LoopbackProxy.h"
#include "MainFormFields.h"
#include "PosTestInstallation.h"
#include "SoakPlan.h"
#include "SoakTally.h"
#include "Station.h"
#include "StockTakeCheck.h"

#include "data/DataModule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QByteArray serverPassword = "Soak-Server-Password-1";
// The least the program takes: just over an upload's wait for another station.
constexpr std::chrono::seconds noAnswerBound{31};

// parseOptions sets all four members, so the defaults in force are the ones given to the command
// line options there; a changed default has to be changed in both places.
struct SoakOptions
{
    int stations = 4;
    int minutes = 3;
    quint64 seed = 0;
    bool keep = false;
};

SoakOptions parseOptions(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Count programs on many stations against one server under random faults; then checks "
        "that every scanned quantity is in Stock_take exactly once."));
    parser.addHelpOption();
    const QCommandLineOption stations(QStringLiteral("stations"),
                                      QStringLiteral("How many stations (1 to 9; 4)."),
                                      QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption minutes(QStringLiteral("minutes"),
                                     QStringLiteral("How long faults are injected (3)."),
                                     QStringLiteral("m"), QStringLiteral("3"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("The seed to run with: an earlier run's, to "
                                                 "replay it (a new one by default)."),
                                  QStringLiteral("seed"));
    const QCommandLineOption keep(QStringLiteral("keep"),
                                  QStringLiteral("Keep the run's folder when it passes too."));
    parser.addOptions({stations, minutes, seed, keep});
    // Ends the program by itself after --help or an unknown option, so the code below sees only a
    // command line that could be parsed.
    parser.process(application);
    SoakOptions options;
    // toInt gives 0 for text that is not a number, and the lower limit turns that into 1. Too many
    // stations are cut to the plan's maximum.
    options.stations = std::clamp(parser.value(stations).toInt(), 1, SoakPlan::maximumStations);
    options.minutes = std::max(1, parser.value(minutes).toInt());
    // A new seed is kept below 1000000000, at most nine digits, so that it is easy to type again
    // for a replay.
    options.seed = parser.isSet(seed) ? parser.value(seed).toULongLong()
                                      : QRandomGenerator::system()->generate64() % 1000000000;
    options.keep = parser.isSet(keep);
    return options;
}

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Output to a pipe or file is buffered in large blocks; flushing shows each line at once and
    // keeps it if the program dies.
    std::fflush(stdout);
}

void printRow(const QString& name, int count)
{
    // The negative width pads the name on its right to 66 characters, and the count is set flush
    // right in 7, so the figures of all tables line up.
    print(QStringLiteral("  %1 %2").arg(name, -66).arg(count, 7));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const SoakOptions options = parseOptions(application);
    // Declared before the server, the stations and the disks, so it is destroyed after them and
    // its folder is deleted only when they are gone.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/stocktake-soak-XXXXXX"));
    if (!work.isValid()) {
        print(QStringLiteral("soak: cannot make a folder for the run"));
        // 2 means the soak could not run at all, as against 1 for a run that failed and 0 for one
        // that passed.
        return 2;
    }
    print(QStringLiteral("soak: %1 stations, %2 minutes of faults, seed %3, in %4")
              .arg(options.stations)
              .arg(options.minutes)
              .arg(options.seed)
              .arg(work.path()));
    // Has to come before any station starts, because a process takes over its environment at the
    // moment it is started.
    qputenv("STOCKTAKE_NO_ANSWER_SECONDS", QByteArray::number(qint64(noAnswerBound.count())));

    PosTestInstallation installation;
    FirebirdTestServer server(work.filePath(QStringLiteral("server")), serverPassword);
    server.start();
    installation.createServerDatabase(server, SoakPlan::fixtureSql(options.stations));
    LoopbackProxy proxy(server.port());
    // The stations get the proxy's port, not the server's; connecting directly would take them out
    // of reach of the proxy faults.
    const QString stationDatabase =
        QStringLiteral("127.0.0.1/%1:%2").arg(proxy.port()).arg(installation.databasePath());

    // The plan and the tally are handed to every station by reference, so they are declared first
    // and outlive the stations.
    SoakPlan plan(options.stations);
    SoakTally tally;
    std::vector<std::unique_ptr<Station>> stations;
    std::vector<std::unique_ptr<JournalDisk>> disks;
    QString noJournalDisk;
    for (int index = 0; index < options.stations; ++index) {
        const QString prefix = work.filePath(QStringLiteral("station-%1").arg(index + 1));
        // Each station gets a seed of its own, derived from the run's: seed 5 gives 5000, 5001 and
        // so on, and seed 6 starts at 6000, so stations of neighbouring seeds never share one.
        stations.push_back(std::make_unique<Station>(
            Station::Setup{index, prefix, stationDatabase, proxy.port(),
                           work.filePath(QStringLiteral("station-%1.log").arg(index + 1)),
                           options.seed * 1000 + quint64(index)},
            plan, tally));
        // Mounted before the counting threads start, because a mount hides whatever the folder
        // already holds. A null is stored too, so that disks and stations keep the same index.
        disks.push_back(JournalDisk::mount(prefix + QStringLiteral("/stocktake"), noJournalDisk));
    }

    // Atomic, as this thread writes it while all the station threads read it.
    std::atomic<bool> faultsGoing = true;
    std::vector<std::thread> counting;
    // The threads refer to the elements of `stations` themselves, so that vector must not change
    // until they are joined.
    for (const auto& station : stations)
        counting.emplace_back([&station, &faultsGoing] { station->run(faultsGoing); });
    FaultSchedule::Targets targets{server, proxy, plan, {}, {}, noAnswerBound};
    for (size_t index = 0; index < stations.size(); ++index) {
        targets.stations.push_back(stations[index].get());
        targets.journalDisks.push_back(disks[index].get());
    }
    // The schedule takes a copy of the targets and looks through the disks while it is
    // constructed, so both lists have to be filled by now.
    FaultSchedule faults(targets, options.seed, work.filePath(QStringLiteral("faults.log")));
    // Runs on this thread and returns when the last fault is over. Only then is the flag cleared,
    // so the stations do their final uploads undisturbed by new faults.
    faults.run(std::chrono::minutes(options.minutes));
    faultsGoing = false;
    print(QStringLiteral("soak: faults over at %1; every station ends its batch, is killed once "
                         "more, restarted, settles and uploads")
              .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    // The check below reads the plan, the tally and the table, which are final only when no
    // station is working any more.
    for (std::thread& station : counting)
        station.join();

    MainFormFields observerFields;
    TDM1 observer(observerFields, observerFields);
    // Compares what the plan says was scanned with what the table really holds, read through a
    // connection that took no part in the counting.
    const StockTakeVerdict verdict = checkStockTake(plan.lines(), readStockTake(observer));

    print(QStringLiteral("Faults injected:"));
    for (const auto& [kind, count] : faults.fired())
        printRow(kind, count);
    // When no disk at all could be mounted, the schedule leaves this kind out, so its absence does
    // not fail the run and is just reported.
    if (!noJournalDisk.isEmpty())
        print(QStringLiteral("  (no journal disk full: tmpfs could not be mounted: %1)")
                  .arg(noJournalDisk));
    print(QStringLiteral("Stations:"));
    for (const QString& counted :
         {Counted::batches, Counted::uploads, Counted::uploadsRefused, Counted::uploadsToldInDoubt,
          Counted::settledSaved, Counted::settledNotSaved, Counted::rowsTakenBack,
          Counted::collisionsMet, Counted::bayPrints, Counted::restarts,
          Counted::startsWithoutDatabase, Counted::unanswered, Counted::journalFailuresTold})
        printRow(counted, tally.value(counted));
    print(QStringLiteral("Lines:"));
    printRow(QStringLiteral("scanned"), verdict.lines);
    printRow(QStringLiteral("in Stock_take once"), verdict.once);
    printRow(QStringLiteral("left out: their bay was counted first by another station"),
             verdict.rejected);
    printRow(QStringLiteral("lost"), verdict.lost);
    printRow(QStringLiteral("doubled"), verdict.doubled);
    printRow(QStringLiteral("with a wrong quantity"), verdict.wrongQuantity);
    printRow(QStringLiteral("Stock_take rows no line explains"), verdict.unexpectedRows);
    // At most 50 findings are printed, to keep a badly failed run readable; the counts above still
    // cover all of them.
    for (const QString& finding : verdict.findings.mid(0, 50))
        print(QStringLiteral("  ! ") + finding);

    // A pass takes three things: the table agrees with the plan, every kind of fault fired, and no
    // station reports a failure of its own. A run that skipped a fault proves too little to pass.
    bool passed = verdict.holds() && faults.everyKindFired();
    for (const auto& station : stations) {
        if (const std::optional<QString> failure = station->failure()) {
            print(QStringLiteral("  ! station %1: %2").arg(station->index() + 1).arg(*failure));
            passed = false;
        }
    }
    if (!faults.everyKindFired())
        print(QStringLiteral("  ! a kind of fault never fired"));
    // The seed's marker %2 stands in the text twice, and one arg() call fills both places.
    print(QStringLiteral("soak: %1; seed %2 (replay: scripts/soak --stations %3 --minutes %4 "
                         "--seed %2)")
              .arg(passed ? QStringLiteral("PASSED") : QStringLiteral("FAILED"))
              .arg(options.seed)
              .arg(options.stations)
              .arg(options.minutes));
    // Unmounts the journal folders before the run's folder is removed, since a mounted folder
    // cannot be deleted. What was on those disks goes with them, so a folder that is kept does not
    // contain it.
    disks.clear();
    if (!passed || options.keep) {
        work.setAutoRemove(false);
        print(QStringLiteral("soak: the run's logs are in %1").arg(work.path()));
    }
    return passed ? 0 : 1;
}
