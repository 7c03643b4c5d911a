// Scan file import: a 50 MB file in each layout imported into the main window
// offscreen. Prints the time taken, the longest the window went without
// handling events, and how much memory the import needed at its peak beside
// what the scan buffer keeps afterwards.

#include "ProcessMemory.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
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

void importOnce(const char* layout, const QByteArray& line, const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QString::fromLatin1(layout));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(fileOf(line));
    }
    TfrmMain window;
    window.setMessagePresenter([](const OperatorMessage& message) {
        std::printf("message: %s\n", qPrintable(message.text));
    });
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 largestGap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { largestGap = std::max(largestGap, sinceTick.restart()); });
    const qint64 before = ProcessMemory::resident();
    ProcessMemory::resetPeak();
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start(10);
    window.importScanFile(path);
    largestGap = std::max(largestGap, sinceTick.elapsed());
    ticks.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double peak = double(ProcessMemory::peakResident() - before) / (1 << 20);
    const double kept = double(ProcessMemory::resident() - before) / (1 << 20);
    std::printf("%s layout, 50 MB: %.2f s, %d lines in the buffer, longest without events %lld ms, "
                "memory at the peak +%.0f MB, kept by the buffer +%.0f MB\n",
                layout, seconds, window.Memo1->document()->blockCount(),
                static_cast<long long>(largestGap), peak, kept);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    importOnce("short", "000003456789001   12\r\n", folder);
    importOnce("long", "00000  123456789001  00012.00 07/03/2024 09:05:02\r\n", folder);
    return 0;
}
