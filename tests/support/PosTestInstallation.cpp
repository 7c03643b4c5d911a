/*
 * Sets up a throwaway POS installation: POS_PREFIX points at a temporary folder while the object
 * lives, and pos.ini and the database are put there on request. The database comes from one isql
 * script that creates it, applies the schema and then runs the fixture. createDatabase() writes no
 * pos.ini, so a test using it directly also needs one of the settings writers;
 * createServerDatabase() does both. Failures throw std::runtime_error.
 */
#include "PosTestInstallation.h"

#include "FirebirdTestServer.h"

#include "platform/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <stdexcept>

namespace {

QByteArray readSchema()
{
    QFile schema(QStringLiteral(STOCKTAKE_SOURCE_DIR "/scripts/pos-schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read scripts/pos-schema.sql");
    return schema.readAll();
}

QString isqlProgram()
{
    // Debian installs Firebird's isql as isql-fb, since unixODBC has an isql too; the plain name
    // is the fallback.
    const QString debianName = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    return debianName.isEmpty() ? QStringLiteral("isql") : debianName;
}

} // namespace

void runIsql(const QByteArray& script)
{
    // isql drops bytes above 127 read from standard input, so the script goes
    // through a file.
    QTemporaryFile scriptFile;
    // isql opens the file by name in its own process, so bytes still in this process's buffer
    // would be missing from the script without the flush.
    if (!scriptFile.open() || scriptFile.write(script) != script.size() || !scriptFile.flush())
        throw std::runtime_error("cannot write the isql script");
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(isqlProgram(), {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-i"),
                               scriptFile.fileName()});
    // With -q a good script prints nothing, so any output counts as failure, even with exit code
    // 0. A fixture holding a select would therefore throw.
    if (!isql.waitForFinished(120000) || isql.exitCode() != 0 ||
        !isql.readAll().trimmed().isEmpty()) {
        isql.kill();
        throw std::runtime_error("isql failed: " + isql.readAll().toStdString());
    }
}

PosTestInstallation::PosTestInstallation()
    : m_previousPrefix(qgetenv("POS_PREFIX")), m_hadPrefix(qEnvironmentVariableIsSet("POS_PREFIX"))
{
    qputenv("POS_PREFIX", QFile::encodeName(m_prefix.path()));
}

PosTestInstallation::~PosTestInstallation()
{
    // qgetenv gives an empty array for an unset variable as well as an empty one; the flag keeps
    // the two apart, so an unset variable is removed again.
    if (m_hadPrefix)
        qputenv("POS_PREFIX", m_previousPrefix);
    else
        qunsetenv("POS_PREFIX");
}

void PosTestInstallation::createDatabase(const QString& fixtureSql, const QString& databaseName)
{
    const QString name = databaseName.isEmpty() ? databasePath() : databaseName;
    // Character set NONE makes Firebird keep the fixture's Windows-1252 bytes as they are, without
    // converting them.
    QByteArray script = "create database '" + name.toUtf8() + "' default character set NONE;\n";
    script += readSchema();
    script += "\ncommit;\n" + toWindows1252(fixtureSql) + "\ncommit;\n";
    runIsql(script);
}

QString PosTestInstallation::createServerDatabase(const FirebirdTestServer& server,
                                                  const QString& fixtureSql)
{
    const QString name = server.databaseName(databasePath());
    createDatabase(fixtureSql, name);
    writeDatabaseSettings(name);
    return name;
}

void PosTestInstallation::writeSettingsFile(const QString& vendor, const QByteArray& contents)
{
    writeSettingsFileUnder(prefix(), vendor, contents);
}

void PosTestInstallation::writeSettingsFileUnder(const QString& prefix, const QString& vendor,
                                                 const QByteArray& contents)
{
    // For "Osterlane" the file is <prefix>/drive_c/program files/Osterlane/Point of Sale/pos.ini.
    // Opening it for writing empties it, so the last settings call decides the whole contents.
    const QString folder =
        prefix + QStringLiteral("/drive_c/program files/%1/Point of Sale").arg(vendor);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/pos.ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write pos.ini");
}

void PosTestInstallation::writeDatabaseSettings(const QString& databaseName)
{
    writeSettingsFile(QStringLiteral("Osterlane"),
                      "[Database]\r\nDatabase_Name=" + databaseName.toUtf8() + "\r\n");
}

void PosTestInstallation::writeDefaultSettings(const QByteArray& settingsLines)
{
    writeSettingsFile(QStringLiteral("Osterlane"),
                      "[Database]\r\nDatabase_Name=" + QFile::encodeName(databasePath()) +
                          "\r\n[Settings]\r\n" + settingsLines);
}
