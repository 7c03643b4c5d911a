// Scan file import: a 50 MB file in each layout imported into the main window
// offscreen. Prints the time taken, the longest the window went without
// handling events, and how much memory the import needed at its peak beside
// what the scan buffer keeps afterwards.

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

// A field of /proc/self/status in kB, as megabytes.
double statusMegabytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Starts the peak resident size afresh from the current one.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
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
    window.setMessagePresenter([](const QString& message) {
        std::printf("message: %s\n", qPrintable(message));
    });
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 largestGap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        largestGap = std::max(largestGap, sinceTick.restart());
    });
    const double before = statusMegabytes("VmRSS");
    resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start(10);
    window.importScanFile(path);
    largestGap = std::max(largestGap, sinceTick.elapsed());
    ticks.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double peak = statusMegabytes("VmHWM") - before;
    const double kept = statusMegabytes("VmRSS") - before;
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
