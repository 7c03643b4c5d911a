// Serial intake: 1 MB of scan lines written into a pseudo-terminal as fast as
// the line takes them, while the main window runs offscreen with the other
// end open as its scanner port: without the count's journal, with it, and
// onto 5 MB of earlier scans not yet validated. Prints the bytes per second
// that reach the scan buffer each time (a lost byte ends the run) and, beside
// their goals (BenchGoals.h), the longest the window went without handling
// events and the memory it needed at its peak beyond what the buffer keeps;
// then what one append costs on an empty buffer and on a 1 MB one; then the
// longest the window goes without events during a validation pass of 5,000
// lines while a scan arrives.

#include "BenchGoals.h"
#include "EventGapMeter.h"
#include "PosTestInstallation.h"
#include "ProcessMemory.h"
#include "ValidationFixture.h"

#include "count/CountJournal.h"
#include "data/DataModule.h"
#include "ui/BufferAppend.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray scanLineBytes = "101  123456789001  00001.00 14/03/2024 09:15:09\r\n";
constexpr qsizetype burstBytes = 1024 * 1024;

QByteArray burst()
{
    QByteArray bytes;
    while (bytes.size() + scanLineBytes.size() <= burstBytes)
        bytes += scanLineBytes;
    return bytes;
}

// Median time of one 1 KB append to a buffer already holding `existing` bytes.
double appendMicroseconds(qsizetype existing)
{
    QPlainTextEdit edit;
    const QByteArray line = scanLineBytes;
    QString text;
    while (text.size() < existing)
        text += QString::fromLatin1(line);
    appendToEnd(edit, text);
    const QString chunk = QString::fromLatin1(line.repeated(1024 / line.size()));
    std::vector<double> samples;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer clock;
        clock.start();
        appendToEnd(edit, chunk);
        QCoreApplication::processEvents();
        samples.push_back(clock.nsecsElapsed() / 1e3);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Writes the burst into the far end as fast as the line takes it and prints the bytes per second
// that reach the scan buffer, the longest the window went without events meanwhile and the memory
// it needed beyond what the buffer keeps; a lost byte ends the program.
void reportBurst(const char* what, TfrmMain& window, const QString& farEnd)
{
    const QByteArray bytes = burst();
    const qsizetype before = window.Memo1->document()->characterCount() - 1;
    const int far = ::open(QFile::encodeName(farEnd).constData(), O_WRONLY | O_NOCTTY);
    EventGapMeter gaps;
    ProcessMemory::resetPeak();
    QElapsedTimer clock;
    clock.start();
    gaps.start();
    std::thread writer([&] {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t written =
                ::write(far, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (written <= 0)
                break;
            sent += written;
        }
    });
    // Each CR LF becomes one line break in the buffer.
    const qsizetype expected = before + bytes.size() - bytes.count('\r');
    handleEventsUntil([&] { return window.Memo1->document()->characterCount() - 1 >= expected; },
                      120000);
    gaps.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const qint64 beyondKept = ProcessMemory::peakResident() - ProcessMemory::resident();
    writer.join();
    ::close(far);
    const qsizetype lost = expected - (window.Memo1->document()->characterCount() - 1);
    if (lost != 0) {
        std::printf("bytes lost: %lld\n", static_cast<long long>(lost));
        std::exit(1);
    }
    const double rate = bytes.size() / seconds;
    const double wireRate = 115200.0 / 10;
    std::printf("serial intake %s: %.0f bytes/s into Memo1 (%.1f times the 115200-baud wire "
                "rate)\n",
                what, rate, rate / wireRate);
    reportAgainstGoal("longest without events", gaps.largestGapMs(), largestEventGapGoalMs, "ms");
    reportAgainstGoal("memory at the peak beyond the buffer", beyondKept >> 20,
                      peakBeyondKeptGoalBytes >> 20, "MB");
}

// A pass of 5,000 lines in the window while the scanner sends a line: the longest the window went
// without events.
void reportPassWithScanArriving(TfrmMain& window, const QString& farEnd)
{
    PosTestInstallation installation;
    installation.createDatabase(validationFixtureSql);
    installation.writeDefaultSettings();
    QDir().mkpath(installation.prefix() + QStringLiteral("/drive_c/Temp"));
    TDM1 dm(window, window.session().currentItem);
    if (dm.connectionFailed()) {
        std::printf("Unable to connect to the database\n");
        std::exit(1);
    }
    window.setDataModule(&dm);
    constexpr int lineCount = 5000;
    QStringList lines;
    for (int line = 0; line < lineCount; ++line)
        lines << scanLine(QStringLiteral("101"), QStringLiteral("12345678"),
                          QStringLiteral("00001"));
    window.Memo1->setPlainText(lines.join(u'\n') + u'\n');
    const int far = ::open(QFile::encodeName(farEnd).constData(), O_WRONLY | O_NOCTTY);
    QTimer::singleShot(0, [far] {
        const QByteArray late = "102  12345678      00002\r\n";
        if (::write(far, late.constData(), size_t(late.size())) != late.size())
            std::printf("the late scan was not sent\n");
    });
    EventGapMeter gaps;
    gaps.start();
    window.Button4Click();
    gaps.stop();
    ::close(far);
    std::printf("validation pass of %d lines with a scan arriving: %d ready rows\n", lineCount,
                window.SGAllGood->rowCountValue() - 2);
    reportAgainstGoal("longest without events", gaps.largestGapMs(), largestEventGapGoalMs, "ms");
    window.setDataModule(nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString scannerEnd = folder.filePath(QStringLiteral("scanner"));
    const QString farEnd = folder.filePath(QStringLiteral("far"));
    QProcess socat;
    socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + scannerEnd,
                                          QStringLiteral("pty,raw,echo=0,link=") + farEnd});
    QElapsedTimer wait;
    wait.start();
    while (!(QFile::exists(scannerEnd) && QFile::exists(farEnd)) && wait.elapsed() < 10000)
        QThread::msleep(10);

    TfrmMain window;
    window.show();
    window.ComPort1.setPort(scannerEnd);
    window.ComPort1.open();

    reportBurst("without the count's journal", window, farEnd);
    QString earlierScans;
    while (earlierScans.size() < 5 * burstBytes)
        earlierScans += QString::fromLatin1(scanLineBytes.chopped(2)) + u'\n';
    window.Memo1->setPlainText(earlierScans);
    QCoreApplication::processEvents(); // the earlier scans are laid out before measuring
    reportBurst("onto 5 MB of earlier scans", window, farEnd);
    std::printf("one 1 KB append: %.0f us on an empty buffer, %.0f us on a 1 MB buffer\n",
                appendMicroseconds(0), appendMicroseconds(burstBytes));
    window.Memo1->clear();
    reportPassWithScanArriving(window, farEnd);

    window.Memo1->clear();
    const QString journalPath = folder.filePath(QStringLiteral("count.journal"));
    CountJournal journal(journalPath);
    window.session().keepJournal(journal);
    reportBurst("with the count's journal", window, farEnd);
    std::printf("  journal %lld bytes\n", static_cast<long long>(QFileInfo(journalPath).size()));
    window.ComPort1.close();
    socat.terminate();
    socat.waitForFinished();
    return 0;
}
