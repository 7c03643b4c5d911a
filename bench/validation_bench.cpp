// Validates 10,000 scan lines (or as many as the third argument says) over 300 new bays through
// the count's Validate command (no window), against 100,000 items and 25,000 stock-take rows in
// 500 bays, and beside it the checks made line by line: the same lookups, one statement each,
// prepared once, remembering nothing.
//
//   validation_bench [embedded|server] [without-location-index|with-location-index] [lines]
//   validation_bench window [reference validation_bench]
//                               (the commands in the real window: see WindowBench.h)
//
// without-location-index drops the index on upper(Location), as most POS databases lack it: each
// bay check made line by line then reads all of stock_take. Then the pass again, three times
// without the count's journal and three times with it, the buffer with its editor's layout both
// ways: what journaling costs a pass.

#include "BenchDatabase.h"
#include "BenchScans.h"
#include "PosTestInstallation.h"
#include "WindowBench.h"

#include "count/CountJournal.h"
#include "count/CountSession.h"
#include "data/DataModule.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextDocumentLayout>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int defaultScanLines = 10000;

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

// The median of three passes over the same lines, each on empty grids.
double medianPassSeconds(CountSession& count, const QStringList& lines)
{
    std::array<double, 3> seconds{};
    for (double& run : seconds) {
        count.clear();
        count.clearErrors();
        run = lines.size() / measurePass(count, lines);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[1];
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "window") {
        QCoreApplication application(argc, argv);
        return runWindowBench(QCoreApplication::applicationFilePath(),
                              argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    }
    if (mode == "window-child" && argc > 2) {
        QApplication application(argc, argv);
        return runWindowBenchChild(QString::fromLocal8Bit(argv[2]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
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
    buffer.setDocumentLayout(new QPlainTextDocumentLayout(&buffer));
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
    fillBenchDatabase(dm);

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

    const double withoutJournal = medianPassSeconds(count, lines);
    CountJournal journal(installation.prefix() + QStringLiteral("/stocktake/count.journal"));
    count.keepJournal(journal);
    const double withJournal = medianPassSeconds(count, lines);
    std::printf("pass without the journal: %.3f s, with it: %.3f s (%+.1f%%), median of 3 each\n",
                withoutJournal, withJournal, (withJournal / withoutJournal - 1) * 100);
    return 0;
}
