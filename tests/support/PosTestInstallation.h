#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class FirebirdTestServer;

// A POS installation of its own for one test: a temporary POS_PREFIX (the
// previous value comes back when the object goes), the product's settings
// file, and a Firebird database made with the POS schema by isql.
class PosTestInstallation
{
public:
    PosTestInstallation();
    ~PosTestInstallation();
    PosTestInstallation(const PosTestInstallation&) = delete;
    PosTestInstallation& operator=(const PosTestInstallation&) = delete;

    QString prefix() const { return m_prefix.path(); }
    QString databasePath() const { return m_prefix.filePath(QStringLiteral("pos.fdb")); }

    // Creates the database at databaseName (a file path, or a server name
    // such as 127.0.0.1/3051:/path) with the POS schema, then runs the
    // fixture statements. Fixture text is passed to isql as Windows-1252 bytes,
    // as an older POS product stores its text.
    void createDatabase(const QString& fixtureSql, const QString& databaseName = {});

    // Creates the database as createDatabase does, through the server, and an Osterlane pos.ini
    // naming it there. Returns that name ("127.0.0.1/<port>:<path>").
    QString createServerDatabase(const FirebirdTestServer& server, const QString& fixtureSql);

    // Writes a vendor's pos.ini ("Osterlane" or "Velmora") with this text.
    void writeSettingsFile(const QString& vendor, const QByteArray& contents);
    // The same under another POS prefix, such as another station's.
    static void writeSettingsFileUnder(const QString& prefix, const QString& vendor,
                                       const QByteArray& contents);

    // An Osterlane pos.ini naming this installation's database, with the given
    // [Settings] lines.
    void writeDefaultSettings(const QByteArray& settingsLines = {});

    // An Osterlane pos.ini naming only this database (a file path or a server
    // name such as 127.0.0.1/3051:/path).
    void writeDatabaseSettings(const QString& databaseName);

private:
    QTemporaryDir m_prefix;
    QByteArray m_previousPrefix;
    bool m_hadPrefix = false;
};

// Runs isql on a script; fails the test with isql's output when it fails.
void runIsql(const QByteArray& script);
