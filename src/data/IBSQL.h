#pragma once

#include "PreparedStatement.h"
#include "SqlValue.h"

#include <QHash>
#include <QString>

#include <memory>

class IBDatabase;
class IBTransaction;

// Runs the statements that return no rows, inside the active transaction; it
// never starts one. Statements are prepared once per text and reused. Used on
// the user-interface thread only.
class IBSQL
{
public:
    IBSQL(IBDatabase& database, IBTransaction& transaction)
        : m_database(database), m_transaction(transaction)
    {
    }
    IBSQL(const IBSQL&) = delete;
    IBSQL& operator=(const IBSQL&) = delete;

    // Raises "Transaction is not active" when no transaction is active.
    void execute(const QString& sql, const SqlParams& params = {});
    // Lets go of the prepared statements, which belong to an attachment that is going; the next
    // execution prepares its statement afresh.
    void releaseStatements() { m_statements.clear(); }

private:
    IBDatabase& m_database;
    IBTransaction& m_transaction;
    QHash<QString, std::shared_ptr<PreparedStatement>> m_statements;
};
