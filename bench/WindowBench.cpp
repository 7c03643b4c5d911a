/*
 * Times the main window's commands in child processes, so that each run starts with a new window
 * and its own copy of one prepared database. The parent fills that database, starts the children
 * for each display and echoes their output. The child clicks the window's buttons in a fixed
 * order, each step building on the rows the one before left in the grids. The parent gets its
 * comparison figure by parsing the text the child prints, so that line's wording is an interface
 * between the two.
 */
#include "WindowBench.h"

#include "BenchGoals.h"
#include "BenchScans.h"
#include "PosTestInstallation.h"

#include "MainFormFields.h"
#include "data/DataModule.h"
#include "ui/DesignedFont.h"
#include "ui/FormMain.h"
#include "ui/ProgramEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int scanLines = 10000;
// Lines of bays counted before, rechecked into the ready grid.
constexpr int extraErrorLines = 500;
// The upload's count: rows over 5,000 bays, as a large store's station may gather in a day.
constexpr int uploadLines = 100000;
// Used for the printed text alone; uploadBenchLine spreads its rows by a constant of its own in
// BenchScans.cpp, so the two must be changed together.
constexpr int uploadBays = 5000;
// Runs of each program when a reference is timed beside this one.
constexpr int referenceRounds = 3;

double secondsOfCommand(QPushButton& button)
{
    // click() runs the command before it returns; processEvents() then handles what it queued, so
    // repainting counts too.
    QElapsedTimer clock;
    clock.start();
    button.click();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

int filledRows(const StringGrid& grid)
{
    // Two of the grid's rows are not counted as data: a grid of 10,002 rows gives 10,000.
    return grid.rowCountValue() - 2;
}

// Runs the child's commands in the window and returns what it printed, which it prints too.
QString runChild(const QString& program, const QString& databasePath, bool realDisplay)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt picks its platform when the child's application object is made, so the choice has to be
    // in the environment before the start.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       realDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    // Errors go straight to the terminal, while standard output stays captured because the caller
    // searches it for a figure.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList childArguments{QStringLiteral("window-child"), databasePath};
    if (realDisplay)
        child.start(QStringLiteral("xvfb-run"),
                    QStringList{"-a", "-s", "-screen 0 1280x1024x24", program} + childArguments);
    else
        child.start(program, childArguments);
    // No time limit: a run may well outlast the 30 seconds QProcess waits by default.
    child.waitForFinished(-1);
    const QByteArray printed = child.readAllStandardOutput();
    std::fwrite(printed.constData(), 1, size_t(printed.size()), stdout);
    std::fflush(stdout);
    return QString::fromUtf8(printed);
}

double median(std::vector<double> figures)
{
    // Sorts its own copy, so the caller's order stays. The list must not be empty; of three
    // figures this takes the second.
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

// The seconds a child printed for Validate of the upload's lines; 0 when it printed none.
double validateForUploadSeconds(const QString& printed)
{
    // Multiline lets ^ match at the start of any printed line. From `Validate for the upload:
    // 100000 lines in 3.42 s` it captures 3.42; the earlier `Validate:` line does not match.
    static const QRegularExpression figure(
        QStringLiteral(R"(^Validate for the upload: \d+ lines in ([\d.]+) s)"),
        QRegularExpression::MultilineOption);
    return figure.match(printed).captured(1).toDouble();
}

} // namespace

int runWindowBench(const QString& program, const QString& referenceProgram)
{
    PosTestInstallation installation;
    installation.createDatabase({});
    installation.writeDefaultSettings();
    {
        // The block ends the data module's life before the database file is copied.
        MainFormFields fields;
        TDM1 dm(fields, fields);
        if (dm.connectionFailed()) {
            std::fprintf(stderr, "Unable to connect to database\n");
            return 1;
        }
        fillBenchDatabase(dm);
    }
    // Each run uploads: each gets the database as it was made.
    const auto freshCopy = [&installation] {
        const QString copy = installation.prefix() + QStringLiteral("/run.fdb");
        // QFile::copy does not overwrite, so the copy left by the previous run has to go first.
        QFile::remove(copy);
        QFile::copy(installation.databasePath(), copy);
        return copy;
    };
    for (const bool realDisplay : {false, true}) {
        const char* display =
            realDisplay ? "real window on an X server (Xvfb)" : "offscreen platform";
        std::printf("== %s\n", display);
        std::fflush(stdout);
        if (referenceProgram.isEmpty()) {
            runChild(program, freshCopy(), realDisplay);
            continue;
        }
        // Turn about, so that what the machine does meanwhile weighs on both alike.
        std::vector<double> own;
        std::vector<double> reference;
        for (int round = 1; round <= referenceRounds; ++round) {
            std::printf("-- round %d of %d: this program\n", round, referenceRounds);
            own.push_back(validateForUploadSeconds(runChild(program, freshCopy(), realDisplay)));
            std::printf("-- round %d of %d: the reference %s\n", round, referenceRounds,
                        qPrintable(referenceProgram));
            reference.push_back(
                validateForUploadSeconds(runChild(referenceProgram, freshCopy(), realDisplay)));
        }
        // reportAgainstGoal wants a value below its goal; the added millisecond makes a tie count
        // as met, as 3420 ms against 3420 is compared with 3421.
        reportAgainstGoal("Validate of the upload's lines, median, against the reference's",
                          qRound64(median(own) * 1000), qRound64(median(reference) * 1000) + 1,
                          "ms");
    }
    return 0;
}

int runWindowBenchChild(const QString& databasePath)
{
    loadDesignedFont();
    PosTestInstallation installation;
    QDir().mkpath(installation.prefix() + QStringLiteral("/drive_c/Temp"));
    installation.writeDatabaseSettings(databasePath);
    QStringList messages;
    // Messages are gathered during the commands and printed at the end, so printing them does not
    // fall into a timed part.
    const MessagePresenter collect = [&messages](const OperatorMessage& message) {
        messages << message.text;
    };
    TfrmMain window;
    window.setMessagePresenter(collect);
    const auto dm = createDataModule(window, collect);
    window.setDataModule(dm.get());
    window.show();
    // Painting starts once the window is exposed; timing earlier could leave it out of the
    // figures.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.Printer_COM = installation.prefix() + QStringLiteral("/printer.txt");
    window.TextBox1->setText(QStringLiteral("Bench"));

    QStringList lines;
    for (int index = 0; index < scanLines; ++index)
        lines << benchLine(index);
    window.Memo1->setPlainText(lines.join(u'\n'));
    // Handles what setting the text left pending, so that it is not charged to Validate.
    QCoreApplication::processEvents();
    const double validate = secondsOfCommand(*window.Button4);
    std::printf("Validate: %d lines in %.2f s, %.0f lines/s (%d ready, %d error rows)\n", scanLines,
                validate, scanLines / validate, filledRows(*window.SGAllGood),
                filledRows(*window.SGErrors));

    lines.clear();
    for (int index = 0; index < extraErrorLines; ++index)
        lines << benchLine(index * 20 + 3);
    window.Memo1->setPlainText(lines.join(u'\n'));
    window.Button4->click();
    QCoreApplication::processEvents();
    // Taken before the recheck, since the rows moved are the difference between the two counts.
    const int errorRows = filledRows(*window.SGErrors);
    const double recheck = secondsOfCommand(*window.Button5);
    std::printf("Recheck Errors: %d error rows in %.2f s (%d moved)\n", errorRows, recheck,
                errorRows - filledRows(*window.SGErrors));

    // The upload's own count: the ready rows above go, 100,000 rows over 5,000 bays come.
    window.Button2->click();
    lines.clear();
    for (int index = 0; index < uploadLines; ++index)
        lines << uploadBenchLine(index);
    window.Memo1->setPlainText(lines.join(u'\n'));
    QCoreApplication::processEvents();
    const double validateForUpload = secondsOfCommand(*window.Button4);
    const int readyRows = filledRows(*window.SGAllGood);
    // validateForUploadSeconds searches for this wording, in the reference program's output as
    // well; changing it here means changing the pattern.
    std::printf("Validate for the upload: %d lines in %.2f s (%d ready rows)\n", uploadLines,
                validateForUpload, readyRows);
    const double upload = secondsOfCommand(*window.Button1);
    std::printf("Upload: %d ready rows over %d bays in %.2f s, reports included\n", readyRows,
                uploadBays, upload);
    // Both times cover the same 100,000 lines, so they divide directly: 4.5 s of upload after 3.0
    // s of Validate is 1.50, which still meets the goal.
    reportRatioAgainstGoal("Upload / Validate of as many lines", upload / validateForUpload,
                           uploadToValidateGoal);
    for (const QString& message : std::as_const(messages))
        std::printf("message: %s\n", qPrintable(message));
    std::fflush(stdout);
    return 0;
}
