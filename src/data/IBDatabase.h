#pragma once

#include <QString>

namespace Firebird {
class IAttachment;
}

// Who the program attaches as. Following the Firebird convention the
// credentials come from ISC_USER (default "sysdba") and ISC_PASSWORD (no
// default); they are never logged or shown.
struct DatabaseCredentials
{
    QString userName;
    QString password;

    static DatabaseCredentials fromEnvironment();
};

// The one connection to the POS database. Owned by the data module; used on
// the user-interface thread only.
class IBDatabase
{
public:
    IBDatabase() = default;
    ~IBDatabase();
    IBDatabase(const IBDatabase&) = delete;
    IBDatabase& operator=(const IBDatabase&) = delete;

    void setDatabaseName(const QString& name) { m_databaseName = name; }
    const QString& databaseName() const { return m_databaseName; }
    void setCredentials(const DatabaseCredentials& credentials) { m_credentials = credentials; }

    // A server that does not answer is given up after this long, rather than
    // after the minutes that the client library would wait.
    static constexpr int connectTimeoutSeconds = 5;

    // Attaches with the database name as given: a file path opens with the
    // embedded engine, "host:path" or "host/port:path" through a server. A
    // failure is raised as DatabaseError with the client's message.
    void connect();
    void disconnect();
    bool connected() const { return m_attachment != nullptr; }
    // Whether the attachment still reaches the database: a round trip to the
    // server, since a lost connection shows only at the next call. False when
    // not connected.
    bool answers() const;
    Firebird::IAttachment* attachment() const;

private:
    QString m_databaseName;
    DatabaseCredentials m_credentials;
    Firebird::IAttachment* m_attachment = nullptr;
};
