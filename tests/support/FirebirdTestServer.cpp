/*
 * Runs a private Firebird server for a test: a script starts and stops it, while pausing, resuming
 * and killing signal its process directly. The constructor points ISC_USER and ISC_PASSWORD at
 * this server, and the destructor stops it before putting them back. start() takes the port from
 * the script's output and the process from the pid file. The port outlives stop() and kill(), so a
 * later start() asks for the same one, whereas a process id of 0 means not running.
 */
#include "FirebirdTestServer.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

void restoreVariable(const char* name, bool hadValue, const QByteArray& value)
{
    if (hadValue)
        qputenv(name, value);
    else
        qunsetenv(name);
}

} // namespace

// The initializers read the former values before the body overwrites them. The two flags tell a
// variable that was unset from one that was empty.
FirebirdTestServer::FirebirdTestServer(const QString& root, const QByteArray& password)
    : m_root(root), m_password(password), m_previousUser(qgetenv("ISC_USER")),
      m_previousPassword(qgetenv("ISC_PASSWORD")), m_hadUser(qEnvironmentVariableIsSet("ISC_USER")),
      m_hadPassword(qEnvironmentVariableIsSet("ISC_PASSWORD"))
{
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", m_password);
}

FirebirdTestServer::~FirebirdTestServer()
{
    try {
        stop();
    } catch (const std::runtime_error&) {
        // The script has said why on its standard error; a test cannot do more at its end.
    }
    restoreVariable("ISC_USER", m_hadUser, m_previousUser);
    restoreVariable("ISC_PASSWORD", m_hadPassword, m_previousPassword);
}

void FirebirdTestServer::start()
{
    // Output that is not a number becomes 0, which the check below refuses.
    m_port = runScript(QStringLiteral("start"), m_port > 0 ? QString::number(m_port) : QString())
                 .toInt();
    QFile pidFile(m_root + QStringLiteral("/pid"));
    if (m_port <= 0 || !pidFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("firebird-test-server reported no port or process");
    m_processId = pidFile.readAll().trimmed().toLongLong();
}

void FirebirdTestServer::stop()
{
    // A process halted by SIGSTOP cannot carry out an orderly shutdown until SIGCONT lets it run.
    resume();
    runScript(QStringLiteral("stop"));
    m_processId = 0;
}

void FirebirdTestServer::pause()
{
    if (m_processId > 0 && ::kill(static_cast<pid_t>(m_processId), SIGSTOP) == 0)
        m_paused = true;
}

void FirebirdTestServer::resume()
{
    if (m_processId > 0 && ::kill(static_cast<pid_t>(m_processId), SIGCONT) == 0)
        m_paused = false;
}

void FirebirdTestServer::kill()
{
    if (m_processId <= 0)
        return;
    // Zeroed first, so that isRunning() is already false if the wait below throws.
    const pid_t server = static_cast<pid_t>(std::exchange(m_processId, 0));
    m_paused = false;
    // The server is not our child: a pidfd tells when it has ended without reaping it.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, server, 0));
    if (handle < 0)
        return; // already gone
    ::kill(server, SIGKILL);
    pollfd ended{handle, POLLIN, 0};
    const bool gone = ::poll(&ended, 1, 10000) == 1;
    ::close(handle);
    if (!gone)
        throw std::runtime_error("the Firebird test server did not end on SIGKILL");
}

QString FirebirdTestServer::databaseName(const QString& databasePath) const
{
    // The path goes in last, so a %1 within it stays as it is.
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(databasePath);
}

QByteArray FirebirdTestServer::runScript(const QString& command, const QString& port)
{
    QProcess script;
    // Keeps error messages out of the returned output, which start() reads as the port.
    script.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{command, m_root};
    if (!port.isEmpty())
        arguments << port;
    script.start(QStringLiteral(STOCKTAKE_SOURCE_DIR "/scripts/firebird-test-server"), arguments);
    if (!script.waitForFinished(60000) || script.exitCode() != 0)
        throw std::runtime_error("firebird-test-server " + command.toStdString() +
                                 " failed: " + script.readAllStandardError().toStdString());
    return script.readAllStandardOutput().trimmed();
}
