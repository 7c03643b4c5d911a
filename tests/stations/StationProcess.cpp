/*
 * Starts a helper program on a temporary POS prefix and talks to it over its standard input and
 * output, one line per command and one per answer. Answers carry no mark of their command and are
 * matched by order alone, so the answer to each post() must be read before a later send() can
 * return its own.
 */
#include "StationProcess.h"

#include "PosTestInstallation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>

#include <stdexcept>

StationProcess::StationProcess(const QString& program, const QString& databaseName)
{
    PosTestInstallation::writeSettingsFileUnder(
        m_prefix.path(), QStringLiteral("Osterlane"),
        "[Database]\r\nDatabase_Name=" + databaseName.toUtf8() + "\r\n");
    QDir().mkpath(m_prefix.filePath(QStringLiteral("drive_c/Temp")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("POS_PREFIX"), m_prefix.path());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, {});
    // The greeting has to be read here, or each later answer would be one line behind.
    if (answer() != QStringLiteral("ready"))
        throw std::runtime_error("the station did not start");
}

StationProcess::~StationProcess()
{
    // The end of its input lets the program leave its command loop by itself; it is killed only
    // when 30 seconds were not enough.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(30000))
        m_process.kill();
}

QString StationProcess::send(const QString& command)
{
    post(command);
    return answer();
}

// Written through at once: a process's writes otherwise wait until one of its own waits, so that
// commands posted to several stations would reach them one answer after another.
void StationProcess::post(const QString& command)
{
    m_process.write(command.toUtf8() + '\n');
    m_process.waitForBytesWritten();
}

QString StationProcess::answer()
{
    // One deadline covers the whole wait, so output without a line end cannot prolong it.
    const QDeadlineTimer deadline(60000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning ||
            !m_process.waitForReadyRead(int(deadline.remainingTime())))
            throw std::runtime_error("no answer from the station: " +
                                     m_process.readAll().toStdString());
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

void StationProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished();
}
