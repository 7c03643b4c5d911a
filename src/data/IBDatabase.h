#pragma once

#include "DatabaseCalls.h"

#include <QString>

#include <chrono>
#include <memory>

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

// How long a database call may go without an answer before its attachment is aborted: the
// environment's STOCKTAKE_NO_ANSWER_SECONDS, a whole number of seconds, or 60 when it is unset or
// not one. Always longer than an upload's wait for another station's
// (IBTransaction::uploadWaitSeconds): a value that is not is raised to the least that is, and the
// support log says so.
std::chrono::seconds noAnswerBoundFromEnvironment();

// The one connection to the POS database. Owned by the data module; used on the asking thread
// only (the window's, or the main thread without one). Its client calls run on a worker thread of
// the attachment (DatabaseCalls), the asking thread waiting as setCallWait says.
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
    // For the calls from now on, on this attachment and the next.
    void setNoAnswerBound(std::chrono::seconds bound);
    std::chrono::seconds noAnswerBound() const { return m_noAnswerBound; }
    // How the calls of this attachment and the next are waited for; empty blocks.
    void setCallWait(CallWait wait);

    // A server that does not answer is given up after this long, rather than
    // after the minutes that the client library would wait.
    static constexpr int connectTimeoutSeconds = 5;
    // How long an aborted call may take to end before its attachment is abandoned.
    static constexpr std::chrono::seconds abortEndSeconds{10};

    // Attaches with the database name as given: a file path opens with the
    // embedded engine, "host:path" or "host/port:path" through a server. A
    // failure is raised as DatabaseError with the client's message.
    void connect();
    void disconnect();
    // False too once the attachment was abandoned.
    bool connected() const;
    // Whether the attachment still reaches the database: a round trip to the
    // server, since a lost connection shows only at the next call. False when
    // not connected. A server that does not answer it raises DatabaseNotAnswering.
    bool answers() const;
    Firebird::IAttachment* attachment() const;
    // The calls of the attachment, for what is made on it; raises when not connected.
    std::shared_ptr<DatabaseCalls> calls() const;

private:
    QString m_databaseName;
    DatabaseCredentials m_credentials;
    std::chrono::seconds m_noAnswerBound = noAnswerBoundFromEnvironment();
    CallWait m_wait;
    std::shared_ptr<DatabaseCalls> m_calls;
};
