// Upload speed: 10,000 ready rows over 500 bays, uploaded and printed (one item report per bay to
// a file), beside the floor: the same 10,000 inserts done directly with one prepared statement,
// on the same embedded database in the same run. Two floors are timed, since the upload writes
// each row twice: into the staging table and, merged, into Stock_take. Not a test: it prints its
// figures and asserts nothing.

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
#include <memory>

namespace {

constexpr int rowCount = 10000;
constexpr int bayCount = 500;
constexpr int itemCount = 20;
constexpr int rounds = 5;
constexpr qint64 firstItemNumber = 100000001;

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

BenchRow benchRow(int index)
{
    return {index % bayCount + 1, firstItemNumber + (index / bayCount) % itemCount,
            QStringLiteral("M"), index % 7 + 1};
}

std::unique_ptr<StringGrid> benchReadyGrid()
{
    auto grid = std::make_unique<StringGrid>(7, 2);
    for (int index = 0; index < rowCount; ++index) {
        const BenchRow row = benchRow(index);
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
    if (const auto failure = tryPrintUploadedBays(dm, slUploadedLocations, settings))
        throw std::runtime_error(failure->toStdString());
    seconds.printing = secondsSince(timer);
    return seconds;
}

// The floor: nothing but the inserts and the commit, values ready as numbers, one statement.
double timeDirectInserts(TDM1& dm, const QString& table)
{
    dm.UploadTransaction.startTransaction();
    PreparedStatement insert(dm.IBDatabase1.attachment(), dm.UploadTransaction.handle(),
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
    return 0;
}
