// Scan file import: a 50 MB file in each layout imported into the main window
// offscreen. Prints the time taken and the memory the buffer keeps, and beside
// their goals (BenchGoals.h) the longest the window went without handling
// events and how much memory the import needed at its peak beyond what the
// buffer keeps and the long layout's text held aside.

#include "BenchGoals.h"
#include "EventGapMeter.h"
#include "ProcessMemory.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qsizetype fileBytes = 50 << 20;

QByteArray fileOf(const QByteArray& line)
{
    QByteArray bytes;
    bytes.reserve(fileBytes + line.size());
    while (bytes.size() < fileBytes)
        bytes += line;
    return bytes;
}

void importOnce(const char* layout, const QByteArray& line, bool textHeldAside,
                const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QString::fromLatin1(layout));
    const QByteArray bytes = fileOf(line);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    TfrmMain window;
    window.setMessagePresenter([](const OperatorMessage& message) {
        std::printf("message: %s\n", qPrintable(message.text));
    });
    window.show();
    QCoreApplication::processEvents();

    EventGapMeter gaps;
    const qint64 before = ProcessMemory::resident();
    ProcessMemory::resetPeak();
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    window.importScanFile(path);
    gaps.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 kept = ProcessMemory::resident() - before;
    const qint64 textAside = textHeldAside ? bytes.size() * qint64(sizeof(QChar)) : 0;
    const qint64 beyondKept = ProcessMemory::peakResident() - ProcessMemory::resident() - textAside;
    std::printf("%s layout, 50 MB: %.2f s, %d lines in the buffer, kept by the buffer +%lld MB\n",
                layout, seconds, window.Memo1->document()->blockCount(),
                static_cast<long long>(kept >> 20));
    reportAgainstGoal("longest without events", gaps.largestGapMs(), largestEventGapGoalMs, "ms");
    reportAgainstGoal("memory at the peak beyond the buffer and the text held aside",
                      beyondKept >> 20, peakBeyondKeptGoalBytes >> 20, "MB");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    importOnce("short", "000003456789001   12\r\n", false, folder);
    importOnce("long", "00000  123456789001  00012.00 07/03/2024 09:05:02\r\n", true, folder);
    return 0;
}
