/*
 * Runs socat as the cable between two pseudo-terminals and works the test end through one blocking
 * descriptor. start() must succeed before anything is sent or received. Received bytes pile up in
 * m_received, which neither a receive call nor stop() clears: after 10 bytes have come in,
 * receiveAtLeast(10) returns at once, and waiting for 5 more takes receiveAtLeast(15).
 */
#include "PseudoTerminalPair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// m_ownFolder is declared before m_folder, so its path exists by the time it is read here.
PseudoTerminalPair::PseudoTerminalPair(Options options)
    : m_folder(options.folder.isEmpty() ? m_ownFolder.path() : options.folder),
      m_name(options.name), m_programEndOptions(options.programEndOptions)
{
}

PseudoTerminalPair::~PseudoTerminalPair()
{
    stop();
}

bool PseudoTerminalPair::start()
{
    // A socat that was killed leaves its links behind; they must not pass for the new pair.
    QFile::remove(programEnd());
    QFile::remove(testEnd());
    m_socat.start(QStringLiteral("socat"),
                  {QStringLiteral("pty,%1,link=%2").arg(m_programEndOptions, programEnd()),
                   QStringLiteral("pty,raw,echo=0,link=%1").arg(testEnd())});
    if (!m_socat.waitForStarted(5000))
        return false;
    // socat makes the links after it starts; nothing signals that they are there.
    const bool linked = QTest::qWaitFor(
        [this] { return QFileInfo::exists(programEnd()) && QFileInfo::exists(testEnd()); }, 10000);
    if (!linked)
        return false;
    // O_CLOEXEC keeps programs started later from inheriting the test end and holding it open;
    // O_NOCTTY keeps it from becoming the controlling terminal.
    m_testDescriptor =
        ::open(QFile::encodeName(testEnd()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return m_testDescriptor >= 0;
}

// Can be called repeatedly, and also cleans up after a start() that failed half-way.
void PseudoTerminalPair::stop()
{
    if (m_testDescriptor >= 0)
        ::close(m_testDescriptor);
    m_testDescriptor = -1;
    if (m_socat.state() == QProcess::NotRunning)
        return;
    m_socat.terminate();
    if (!m_socat.waitForFinished(5000)) {
        m_socat.kill();
        m_socat.waitForFinished(5000);
    }
}

QString PseudoTerminalPair::programDevice() const
{
    return QFileInfo(programEnd()).canonicalFilePath();
}

bool PseudoTerminalPair::send(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 4096 of 10000 bytes go in, the next one starts at offset
        // 4096. On a full line it blocks until the other end reads.
        const ssize_t result =
            ::write(m_testDescriptor, bytes.constData() + written, bytes.size() - written);
        if (result <= 0)
            return false;
        written += result;
    }
    return true;
}

QByteArray PseudoTerminalPair::receiveUntil(const std::function<bool(const QByteArray&)>& complete)
{
    static_cast<void>(QTest::qWaitFor(
        [&] {
            drain();
            return complete(m_received);
        },
        10000));
    return m_received;
}

QByteArray PseudoTerminalPair::receiveAtLeast(qsizetype bytes)
{
    return receiveUntil([bytes](const QByteArray& received) { return received.size() >= bytes; });
}

// Reads what is waiting without blocking: the descriptor blocks, for send().
void PseudoTerminalPair::drain()
{
    pollfd waiting{m_testDescriptor, POLLIN, 0};
    char buffer[4096];
    // A hang-up also makes poll return above zero, so POLLIN is checked before reading.
    while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) {
        const ssize_t count = ::read(m_testDescriptor, buffer, sizeof buffer);
        if (count <= 0)
            return;
        m_received.append(buffer, count);
    }
}

LineSettings lineSettingsOfOpenDevice(const QString& devicePath)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because descriptors open on devices are not regular files and would
    // be left out.
    for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System)) {
        // The links hold the real device name, so devicePath must be what programDevice() returns,
        // not programEnd().
        if (QFileInfo(descriptors.filePath(entry)).symLinkTarget() != devicePath)
            continue;
        termios settings{};
        if (::tcgetattr(entry.toInt(), &settings) != 0)
            continue;
        return {true, static_cast<unsigned>(::cfgetospeed(&settings)),
                static_cast<unsigned>(settings.c_cflag), static_cast<unsigned>(settings.c_iflag)};
    }
    return {};
}
