/*
 * Gives a test a serial line made of two linked pseudo-terminals, and reads back how a device
 * opened by this process is configured. start() runs socat, waits for both links and then opens
 * the far end, so send() has a descriptor only after start() returned true. stop() closes that
 * descriptor and ends socat; the destructor calls it too.
 */
#include "SimulatedScannerLine.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

SimulatedScannerLine::SimulatedScannerLine(const QString& folder, const QString& name)
    : m_scannerEnd(folder + u'/' + name), m_farEnd(folder + u'/' + name + QStringLiteral("-far"))
{
}

SimulatedScannerLine::~SimulatedScannerLine()
{
    stop();
}

bool SimulatedScannerLine::start()
{
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + m_scannerEnd,
                                            QStringLiteral("pty,raw,echo=0,link=") + m_farEnd});
    if (!m_socat.waitForStarted(5000))
        return false;
    // socat makes the links after it starts; nothing signals that they are there.
    const bool linked = QTest::qWaitFor(
        [this] { return QFileInfo::exists(m_scannerEnd) && QFileInfo::exists(m_farEnd); }, 10000);
    if (!linked)
        return false;
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    m_farDescriptor = ::open(QFile::encodeName(m_farEnd).constData(), O_WRONLY | O_NOCTTY);
    return m_farDescriptor >= 0;
}

void SimulatedScannerLine::stop()
{
    if (m_farDescriptor >= 0)
        ::close(m_farDescriptor);
    // With -1 stored, a second stop(), such as the destructor's, does not close a reused
    // descriptor number.
    m_farDescriptor = -1;
    if (m_socat.state() == QProcess::NotRunning)
        return;
    m_socat.terminate();
    if (!m_socat.waitForFinished(5000)) {
        m_socat.kill();
        m_socat.waitForFinished(5000);
    }
}

QString SimulatedScannerLine::scannerDevice() const
{
    return QFileInfo(m_scannerEnd).canonicalFilePath();
}

bool SimulatedScannerLine::send(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write() may take fewer bytes than asked, so the loop goes on from the first unwritten
        // byte.
        const ssize_t result =
            ::write(m_farDescriptor, bytes.constData() + written, bytes.size() - written);
        if (result <= 0)
            return false;
        written += result;
    }
    return true;
}

LineSettings lineSettingsOfOpenDevice(const QString& devicePath)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System)) {
        // The links in /proc/self/fd hold resolved names, so devicePath must be one like
        // scannerDevice() returns, not socat's link.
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
