#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

// Two connected pseudo-terminals made by socat: what is written to the printer end comes out of
// the reader end. The reader end is raw without echo; the printer end takes the socat options
// given (raw without echo unless a test wants a line with the driver's output processing on).
// Owns the socat process and the reader's descriptor; use it from one thread.
class PseudoTerminalPair
{
public:
    explicit PseudoTerminalPair(const QString& printerOptions = QStringLiteral("raw,echo=0"))
    {
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("pty,%1,link=%2").arg(printerOptions, printerEnd()),
                       QStringLiteral("pty,raw,echo=0,link=%1").arg(readerEnd())});
    }
    ~PseudoTerminalPair()
    {
        if (m_reader >= 0)
            ::close(m_reader);
        vanish();
    }
    PseudoTerminalPair(const PseudoTerminalPair&) = delete;
    PseudoTerminalPair& operator=(const PseudoTerminalPair&) = delete;

    QString printerEnd() const { return m_links.filePath(QStringLiteral("printer")); }
    QString readerEnd() const { return m_links.filePath(QStringLiteral("reader")); }

    // Waits until socat has made both ends, then opens the reader end.
    bool start()
    {
        const bool linked = QTest::qWaitFor(
            [this] { return QFileInfo::exists(printerEnd()) && QFileInfo::exists(readerEnd()); },
            10000);
        if (linked)
            m_reader = ::open(QFile::encodeName(readerEnd()).constData(),
                              O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return m_reader >= 0;
    }

    // Everything received so far, after waiting (with a deadline) until it is complete. Whatever
    // arrived is returned either way: the caller's comparison shows what is missing.
    QByteArray receiveUntil(const std::function<bool(const QByteArray&)>& complete)
    {
        static_cast<void>(QTest::qWaitFor(
            [&] {
                drain();
                return complete(m_received);
            },
            10000));
        return m_received;
    }

    QByteArray receiveAtLeast(qsizetype bytes)
    {
        return receiveUntil(
            [bytes](const QByteArray& received) { return received.size() >= bytes; });
    }

    // The other end goes away, as an unplugged printer does.
    void vanish()
    {
        if (m_socat.state() == QProcess::NotRunning)
            return;
        m_socat.kill();
        m_socat.waitForFinished(10000);
    }

private:
    void drain()
    {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(m_reader, buffer, sizeof buffer)) > 0)
            m_received.append(buffer, count);
    }

    QTemporaryDir m_links;
    QProcess m_socat;
    int m_reader = -1;
    QByteArray m_received;
};
