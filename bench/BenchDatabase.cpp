/*
 * Settles the database name a benchmark connects to. For a loopback server, a script starts it in
 * the constructor, printing the port that goes into the name, and stops it in the destructor. A
 * filled m_serverRoot tells the destructor that there is a server to stop.
 */
#include "BenchDatabase.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace {

QString runServerScript(const QString& command, const QString& root)
{
    QProcess script;
    script.start(QStringLiteral(STOCKTAKE_SOURCE_DIR "/scripts/firebird-test-server"),
                 {command, root});
    // The exit code is looked at once the script has ended within 60 seconds.
    if (!script.waitForFinished(60000) || script.exitCode() != 0)
        throw std::runtime_error("firebird-test-server " + command.toStdString() + " failed");
    return QString::fromLatin1(script.readAllStandardOutput().trimmed());
}

} // namespace

BenchDatabase::BenchDatabase(Engine engine, const QString& prefix)
{
    const QString file = prefix + QStringLiteral("/bench.fdb");
    if (engine == Engine::Embedded) {
        m_databaseName = file;
        return;
    }
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", "bench-password");
    m_serverRoot = prefix + QStringLiteral("/server");
    const QString port = runServerScript(QStringLiteral("start"), m_serverRoot);
    m_databaseName = QStringLiteral("127.0.0.1/%1:%2").arg(port, file);
}

BenchDatabase::~BenchDatabase()
{
    if (!m_serverRoot.isEmpty())
        runServerScript(QStringLiteral("stop"), m_serverRoot);
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line `VmRSS:   1234 kB` loses its six-character label, then its unit, and gives 1234.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}
