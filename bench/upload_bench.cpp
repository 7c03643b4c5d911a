// Upload speed: 10,000 ready rows over 500 bays, uploaded and printed (one item report per bay to
// a file), beside the floor: the same 10,000 inserts done directly with one prepared statement,
// on the same embedded database in the same run. Two floors are timed, since the upload writes
// each row twice: into the staging table and, merged, into Stock_take.
//
// Then stations on a private Firebird server on loopback, as a store runs them: one station
// uploading the 10,000 rows, beside four stations each uploading 2,500 rows of bays of its own,
// all pressing Upload at the same moment (uploads follow one another, each holding the stock-take
// tables while it runs): the time to the last commit.
//
// Not a test: it prints its figures and asserts nothing.

#include "BenchGoals.h"
#include "FirebirdTestServer.h"
#include "PosTestInstallation.h"

#include "MainFormFields.h"
#include "data/DataModule.h"
#include "data/PreparedStatement.h"
#include "scan/StringGrid.h"
#include "upload/StockTakeUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int rowCount = 10000;
constexpr int bayCount = 500;
constexpr int itemCount = 20;
constexpr int rounds = 5;
constexpr int stationCount = 4;
constexpr int stationRounds = 3;
constexpr qint64 firstItemNumber = 100000001;
// The server figures of the upload before its rows came from the worker many at a time (a5be879,
// the median of five runs on a two-core machine): the upload may be no slower than that.
constexpr qint64 oneStationGoalMs = 150;
constexpr qint64 fourStationsGoalMs = 195;

QString itemsSql()
{
    QString sql;
    for (int item = 0; item < itemCount; ++item)
        sql += QStringLiteral("insert into item (item_number, Item_Description, "
                              "Current_Sell_Price) values (%1, 'Bench item %2', %3.25);\n")
                   .arg(firstItemNumber + item)
                   .arg(item)
                   .arg(item + 1);
    return sql;
}

// Every bay holds every item once, so the merge keeps all 10,000 rows.
struct BenchRow
{
    qint64 location = 0;
    qint64 itemNumber = 0;
    QString size;
    qint64 quantity = 0;

    SqlParams params() const { return {location, itemNumber, size, quantity, itemNumber / 100000}; }
};

// Row `index` of `rows` spread over `bays` bays from firstBay on.
BenchRow benchRow(int index, int bays = bayCount, int firstBay = 1)
{
    return {index % bays + firstBay, firstItemNumber + (index / bays) % itemCount,
            QStringLiteral("M"), index % 7 + 1};
}

std::unique_ptr<StringGrid> benchReadyGrid(int rows = rowCount, int bays = bayCount,
                                           int firstBay = 1)
{
    auto grid = std::make_unique<StringGrid>(7, 2);
    for (int index = 0; index < rows; ++index) {
        const BenchRow row = benchRow(index, bays, firstBay);
        appendGridRow(*grid,
                      {QString::number(row.location).rightJustified(5, u'0'),
                       QString::number(row.itemNumber), row.size, QString::number(row.quantity),
                       QStringLiteral("1.25"), QStringLiteral("Bench item")});
    }
    grid->setCell(2, grid->rowCountValue() - 1, QStringLiteral("Total"));
    return grid;
}

// Empties both tables, then reads them in a new transaction so that the engine collects the
// deleted rows now, not in the middle of the next measurement.
void emptyTables(TDM1& dm)
{
    dm.UploadTransaction.startTransaction();
    dm.IBSQL1.execute(QStringLiteral("delete from stock_take"));
    dm.IBSQL1.execute(QStringLiteral("delete from stock_count"));
    dm.UploadTransaction.commit();
    for (const QString& table : {QStringLiteral("stock_take"), QStringLiteral("stock_count")})
        dm.IBQuery1.open(QStringLiteral("select count(*) as left_over from ") + table);
    dm.IBTransaction1.commit();
}

double secondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

struct UploadSeconds
{
    double rowsAndCommit = 0;
    double printing = 0;
    double total() const { return rowsAndCommit + printing; }
};

UploadSeconds timeUpload(TDM1& dm, const StringGrid& ready, const BayReportSettings& settings)
{
    UploadSeconds seconds;
    QStringList slUploadedLocations;
    QElapsedTimer timer;
    timer.start();
    uploadReadyRows(dm, ready, slUploadedLocations, [](const QList<int>&) {
        throw std::runtime_error("the bench's bays are counted by nobody else");
    });
    seconds.rowsAndCommit = secondsSince(timer);
    timer.restart();
    if (const auto failure = tryPrintUploadedBays(dm, slUploadedLocations, settings).failure)
        throw std::runtime_error(failure->toStdString());
    seconds.printing = secondsSince(timer);
    return seconds;
}

// The floor: nothing but the inserts and the commit, values ready as numbers, one statement.
double timeDirectInserts(TDM1& dm, const QString& table)
{
    dm.UploadTransaction.startTransaction();
    PreparedStatement insert(dm.IBDatabase1.calls(), dm.UploadTransaction.handle(),
                             QStringLiteral("insert into %1 (Location,Item_Number,Sise,Qty,"
                                            "Department) values (?,?,?,?,?)")
                                 .arg(table));
    QElapsedTimer timer;
    timer.start();
    for (int index = 0; index < rowCount; ++index)
        insert.execute(dm.UploadTransaction.handle(), benchRow(index).params());
    dm.UploadTransaction.commit();
    return secondsSince(timer);
}

struct Round
{
    UploadSeconds upload;
    double stagingFloor = 0;
    double stockTakeFloor = 0;
};

Round timeRound(TDM1& dm, const StringGrid& ready, const BayReportSettings& settings)
{
    Round round;
    emptyTables(dm);
    round.upload = timeUpload(dm, ready, settings);
    emptyTables(dm);
    round.stagingFloor = timeDirectInserts(dm, QStringLiteral("stock_count"));
    emptyTables(dm);
    round.stockTakeFloor = timeDirectInserts(dm, QStringLiteral("stock_take"));
    return round;
}

void uploadWithoutPrinting(TDM1& dm, const StringGrid& ready)
{
    QStringList slUploadedLocations;
    uploadReadyRows(dm, ready, slUploadedLocations, [](const QList<int>&) {
        throw std::runtime_error("the bench's bays are counted by nobody else");
    });
}

struct UploadsAtOnce
{
    double seconds = 0;
    QStringList failures;
};

// Each station uploads its grid on a thread of its own, all starting together: the seconds until
// the last one has ended, and what the uploads that failed said.
UploadsAtOnce timeUploadsAtOnce(const std::vector<std::unique_ptr<TDM1>>& stations,
                                const std::vector<std::unique_ptr<StringGrid>>& grids)
{
    emptyTables(*stations.front());
    std::latch start(qsizetype(stations.size()) + 1);
    std::vector<QString> failures(stations.size());
    std::vector<std::thread> threads;
    for (size_t index = 0; index < stations.size(); ++index) {
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            try {
                uploadWithoutPrinting(*stations[index], *grids[index]);
            } catch (const StockTakeError& failure) {
                failures[index] = failure.message();
            }
        });
    }
    QElapsedTimer timer;
    timer.start();
    start.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    UploadsAtOnce result{secondsSince(timer), {}};
    for (const QString& failure : failures) {
        if (!failure.isEmpty())
            result.failures << failure;
    }
    return result;
}

double fastestOf(int times, const std::function<double()>& measure)
{
    double best = measure();
    for (int round = 1; round < times; ++round)
        best = std::min(best, measure());
    return best;
}

void measureStations(QTextStream& out)
{
    PosTestInstallation installation;
    FirebirdTestServer server(installation.prefix() + QStringLiteral("/server"), "Bench-Upload-4");
    server.start();
    installation.writeDatabaseSettings(installation.createServerDatabase(server, itemsSql()));
    std::vector<std::unique_ptr<MainFormFields>> fields;
    std::vector<std::unique_ptr<TDM1>> stations;
    std::vector<std::unique_ptr<StringGrid>> grids;
    constexpr int stationRows = rowCount / stationCount;
    constexpr int stationBays = bayCount / stationCount;
    for (int index = 0; index < stationCount; ++index) {
        fields.push_back(std::make_unique<MainFormFields>());
        stations.push_back(std::make_unique<TDM1>(*fields.back(), *fields.back()));
        if (stations.back()->connectionFailed())
            throw std::runtime_error("Unable to connect to the bench server");
        grids.push_back(benchReadyGrid(stationRows, stationBays, 1 + index * stationBays));
    }
    const auto oneGrid = benchReadyGrid();
    const auto timeOne = [&] {
        emptyTables(*stations.front());
        QElapsedTimer timer;
        timer.start();
        uploadWithoutPrinting(*stations.front(), *oneGrid);
        return secondsSince(timer);
    };
    timeOne(); // prepares the statements and warms the server's cache
    const double one = fastestOf(stationRounds, timeOne);
    std::vector<UploadsAtOnce> atOnce;
    for (int round = 0; round < stationRounds; ++round)
        atOnce.push_back(timeUploadsAtOnce(stations, grids));
    const UploadsAtOnce four = *std::min_element(
        atOnce.begin(), atOnce.end(),
        [](const UploadsAtOnce& a, const UploadsAtOnce& b) { return a.seconds < b.seconds; });
    out << QStringLiteral("server on loopback, rows and commit without printing, best of %1\n")
               .arg(stationRounds);
    out << QStringLiteral("one station, %1 rows:                          %2 s\n")
               .arg(rowCount)
               .arg(one, 0, 'f', 3);
    out << QStringLiteral("%1 stations at once, %2 rows each, last one ended: %3 s\n")
               .arg(stationCount)
               .arg(stationRows)
               .arg(four.seconds, 0, 'f', 3);
    for (const UploadsAtOnce& round : atOnce) {
        for (const QString& failure : round.failures)
            out << QStringLiteral("  an upload failed: %1\n").arg(failure);
    }
    out.flush();
    reportAgainstGoal("one station", qRound64(one * 1000), oneStationGoalMs + 1, "ms");
    reportAgainstGoal("four stations at once", qRound64(four.seconds * 1000),
                      fourStationsGoalMs + 1, "ms");
}

template <typename Seconds> double fastest(const QList<Round>& measured, Seconds seconds)
{
    double best = seconds(measured.first());
    for (const Round& round : measured)
        best = std::min(best, seconds(round));
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);

    PosTestInstallation installation;
    installation.createDatabase(itemsSql());
    installation.writeDefaultSettings();
    MainFormFields fields;
    TDM1 dm(fields, fields);
    if (dm.connectionFailed()) {
        out << "Unable to connect to database\n";
        return 1;
    }

    BayReportSettings settings;
    settings.printerDevice = installation.prefix() + QStringLiteral("/printer.txt");
    settings.scannedBy = QStringLiteral("Bench");
    const auto ready = benchReadyGrid();

    timeRound(dm, *ready, settings); // prepares the statements and warms the page cache
    QList<Round> measured;
    for (int round = 0; round < rounds; ++round)
        measured << timeRound(dm, *ready, settings);

    const auto bestUpload =
        std::min_element(measured.begin(), measured.end(), [](const Round& a, const Round& b) {
            return a.upload.total() < b.upload.total();
        });
    const UploadSeconds upload = bestUpload->upload;
    const double stagingFloor = fastest(measured, [](const Round& r) { return r.stagingFloor; });
    const double stockTakeFloor =
        fastest(measured, [](const Round& r) { return r.stockTakeFloor; });

    out << QStringLiteral("%1 ready rows over %2 bays, item reports to a file, best of %3\n")
               .arg(rowCount)
               .arg(bayCount)
               .arg(rounds);
    out << QStringLiteral("upload with printing:            %1 rows/s (%2 s: rows and commit %3, "
                          "printing %4)\n")
               .arg(rowCount / upload.total(), 7, 'f', 0)
               .arg(upload.total(), 0, 'f', 3)
               .arg(upload.rowsAndCommit, 0, 'f', 3)
               .arg(upload.printing, 0, 'f', 3);
    out << QStringLiteral("floor, inserts into stock_count: %1 rows/s (%2 s)\n")
               .arg(rowCount / stagingFloor, 7, 'f', 0)
               .arg(stagingFloor, 0, 'f', 3);
    out << QStringLiteral("floor, inserts into Stock_take:  %1 rows/s (%2 s)\n")
               .arg(rowCount / stockTakeFloor, 7, 'f', 0)
               .arg(stockTakeFloor, 0, 'f', 3);
    out << QStringLiteral("ratio to the stock_count floor: %1; to the Stock_take floor: %2 "
                          "(goal >= 0.5)\n")
               .arg(stagingFloor / upload.total(), 0, 'f', 2)
               .arg(stockTakeFloor / upload.total(), 0, 'f', 2);
    measureStations(out);
    return 0;
}
