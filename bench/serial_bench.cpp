// Serial intake: 1 MB of scan lines written into a pseudo-terminal as fast as
// the line takes them, while the main window runs offscreen with the other
// end open as its scanner port, first without the count's journal, then with
// it. Prints the bytes per second that reach the scan buffer each time (a lost
// byte ends the run), and what one append costs on an empty buffer and on a
// 1 MB one.

#include "count/CountJournal.h"
#include "ui/BufferAppend.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

// Writes the burst into the far end as fast as the line takes it and returns the bytes per second
// that reach the scan buffer; a lost byte ends the program.
double burstRate(TfrmMain& window, const QString& farEnd)
{
    const QByteArray bytes = burst();
    const qsizetype before = window.Memo1->document()->characterCount() - 1;
    const int far = ::open(QFile::encodeName(farEnd).constData(), O_WRONLY | O_NOCTTY);
    QElapsedTimer clock;
    clock.start();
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
    QTimer poll;
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window.Memo1->document()->characterCount() - 1 >= expected || clock.elapsed() > 120000)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    writer.join();
    ::close(far);
    const qsizetype lost = expected - (window.Memo1->document()->characterCount() - 1);
    if (lost != 0) {
        std::printf("bytes lost: %lld\n", static_cast<long long>(lost));
        std::exit(1);
    }
    return bytes.size() / seconds;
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

    const double withoutJournal = burstRate(window, farEnd);
    window.Memo1->clear();
    CountJournal journal(folder.filePath(QStringLiteral("count.journal")));
    window.session().keepJournal(journal);
    const double withJournal = burstRate(window, farEnd);

    const double wireRate = 115200.0 / 10;
    std::printf("serial intake without the count's journal: %.0f bytes/s into Memo1 (%.1f times "
                "the 115200-baud wire rate)\n",
                withoutJournal, withoutJournal / wireRate);
    std::printf(
        "serial intake with the count's journal: %.0f bytes/s (%.1f times the wire rate), "
        "journal %lld bytes\n",
        withJournal, withJournal / wireRate,
        static_cast<long long>(QFileInfo(folder.filePath(QStringLiteral("count.journal"))).size()));
    std::printf("one 1 KB append: %.0f us on an empty buffer, %.0f us on a 1 MB buffer\n",
                appendMicroseconds(0), appendMicroseconds(burstBytes));
    window.ComPort1.close();
    socat.terminate();
    socat.waitForFinished();
    return 0;
}
