// Validates 10,000 scan lines (or as many as the third argument says) over 300 new bays through
// the count's Validate command (no window), against 100,000 items and 25,000 stock-take rows in
// 500 bays, and beside it the checks made line by line: the same lookups, one statement each,
// prepared once, remembering nothing.
//
//   validation_bench [embedded|server] [without-location-index|with-location-index] [lines]
//
// without-location-index drops the index on upper(Location), as most POS databases lack it: each
// bay check made line by line then reads all of stock_take.

#include "BenchDatabase.h"
#include "PosTestInstallation.h"

#include "count/CountSession.h"
#include "data/DataModule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>

namespace {

constexpr int items = 100000;
constexpr int departments = 100;
constexpr int countedBays = 500;
constexpr int stockTakeRows = 25000;
constexpr int defaultScanLines = 10000;
constexpr int newBays = 300;

// Bays are five-digit numbers, as the upload stores them: counted ones from 10000, new ones from
// 20000.
QString countedBay(int index)
{
    return QString::number(10000 + index % countedBays);
}

QString newBay(int index)
{
    return QString::number(20000 + index % newBays);
}

qint64 itemNumber(int index)
{
    return qint64(1000 + index % departments) * 100000 + index / departments + 1;
}

void fillDatabase(TDM1& dm)
{
    dm.UploadTransaction.startTransaction();
    for (int department = 1000; department < 1000 + departments; ++department)
        dm.IBSQL1.execute(QStringLiteral("insert into dept (department, size01, size02, size03) "
                                         "values (?, 'M', 'L', '001')"),
                          {qint64(department)});
    for (int index = 0; index < items; ++index)
        dm.IBSQL1.execute(
            QStringLiteral("insert into item (item_number, intbarcode, Item_Description, "
                           "Current_Sell_Price) values (?, ?, 'Bench item', 9.95)"),
            {itemNumber(index), QString::number(9300000000000 + index)});
    for (int row = 0; row < stockTakeRows; ++row)
        dm.IBSQL1.execute(
            QStringLiteral("insert into stock_take (Location, Item_Number, Sise, Qty, "
                           "Department) values (?, ?, 'M', 1, 1000)"),
            {countedBay(row), itemNumber(row)});
    dm.UploadTransaction.commit();
}

// About one line in twenty fails each of the item, size and bay checks.
QString benchLine(int index)
{
    const QString bay = index % 20 == 3 ? countedBay(index) : newBay(index);
    QString code = QString::number(itemNumber((index * 7919) % items));
    if (index % 20 == 1)
        code = QStringLiteral("999999999");
    code += index % 20 == 2 ? QStringLiteral("982") : QStringLiteral("974");
    return bay.leftJustified(5) + code.leftJustified(14) + QStringLiteral("00001");
}

double measurePass(CountSession& count, const QStringList& lines)
{
    count.buffer().setPlainText(lines.join(QLatin1Char('\n')));
    QElapsedTimer clock;
    clock.start();
    count.validate();
    return lines.size() / (clock.nsecsElapsed() / 1e9);
}

// The same statements as the checks, one set per line, nothing remembered.
double measureLineByLine(TDM1& dm, const QStringList& lines)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString& line : lines) {
        const QString code = line.mid(5, 14).trimmed();
        dm.IBQuery1.open(QStringLiteral("Select * from item where item_number = ?"),
                         {code.left(9).toLongLong()});
        if (!dm.IBQuery1.found())
            continue;
        dm.IBQuery1.open(QStringLiteral("Select * from dept where department= ?"),
                         {code.left(4).toLongLong()});
        dm.IBQuery1.open(QStringLiteral("Select count(item_number) as found from stock_take where "
                                        "upper(location) = cast(? as varchar(8191))"),
                         {line.left(5)});
    }
    return lines.size() / (clock.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bool server = argc > 1 && QByteArray(argv[1]) == "server";
    const bool withoutLocationIndex = argc > 2 && QByteArray(argv[2]) == "without-location-index";
    const int scanLines = argc > 3 ? QByteArray(argv[3]).toInt() : defaultScanLines;

    PosTestInstallation installation;
    QDir().mkpath(installation.prefix() + QStringLiteral("/drive_c/Temp"));
    BenchDatabase database(server ? BenchDatabase::Engine::LoopbackServer
                                  : BenchDatabase::Engine::Embedded,
                           installation.prefix());
    installation.createDatabase({}, database.databaseName());
    installation.writeSettingsFile(
        QStringLiteral("Osterlane"),
        "[Database]\r\nDatabase_Name=" + database.databaseName().toUtf8() + "\r\n");

    PosSettingsFields settings;
    QTextDocument buffer;
    CountSession count(settings, buffer);
    TDM1 dm(settings, count.currentItem);
    if (dm.connectionFailed()) {
        std::fprintf(stderr, "Unable to connect to database\n");
        return 1;
    }
    count.setDataModule(&dm);
    count.SetupGrids();
    if (withoutLocationIndex) {
        dm.UploadTransaction.startTransaction();
        dm.IBSQL1.execute(QStringLiteral("drop index idx_stock_take_upper_location"));
        dm.UploadTransaction.commit();
    }
    fillDatabase(dm);

    QStringList lines;
    for (int index = 0; index < scanLines; ++index)
        lines << benchLine(index);

    const double lineByLineRate = measureLineByLine(dm, lines.mid(0, defaultScanLines));
    dm.IBTransaction1.commit();
    const long memoryBefore = residentKilobytes();
    const double passRate = measurePass(count, lines);
    const long memoryGrowth = residentKilobytes() - memoryBefore;

    std::printf("engine: %s, %s\n", server ? "loopback server" : "embedded",
                withoutLocationIndex ? "no index on upper(Location)" : "index on upper(Location)");
    std::printf("validation pass of %d lines: %.0f lines/s, %.1f s (%d ready, %d error rows)\n",
                scanLines, passRate, scanLines / passRate, count.ready().rowCountValue() - 2,
                count.errors().rowCountValue() - 2);
    std::printf("line by line (one statement per check, first %d lines): %.0f lines/s\n",
                qMin(scanLines, defaultScanLines), lineByLineRate);
    std::printf("pass / line by line: %.1f\n", passRate / lineByLineRate);
    std::printf("memory growth during the pass: %.1f MB\n", memoryGrowth / 1024.0);
    return 0;
}
