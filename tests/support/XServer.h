#pragma once

#include <QProcess>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

// A private X server (Xvfb) on the first free display, for a program that must meet a real
// display and lose it: kill() ends the server as a logout does, breaking its clients'
// connections. Use it from one thread.
class XServer
{
public:
    XServer()
    {
        // -displayfd 1: the server picks a free display and writes its number on its output.
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1024x768x24")});
        if (!m_process.waitForStarted() || !waitForLine())
            throw std::runtime_error("Xvfb did not start");
        m_display = u':' + QString::fromLatin1(m_process.readLine().trimmed());
    }
    ~XServer() { kill(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":<number>", for DISPLAY.
    const QString& display() const { return m_display; }
    // Ends the server at once, as a logout takes the display away.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    bool waitForLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return false;
        }
        return true;
    }

    QProcess m_process;
    QString m_display;
};

// Processes that keep every core busy while they exist, as other work on a loaded machine does,
// so that what depends on the order of threads shows.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto& loop = m_loops.emplace_back(std::make_unique<QProcess>());
            loop->start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            loop->waitForStarted();
        }
    }
    ~BusyLoops()
    {
        for (auto& loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};
