/*
 * Looks a statement up by its exact text and prepares it when the entry is empty, as after a
 * failed prepare.
 */
#include "IBSQL.h"

#include "IBDatabase.h"
#include "IBTransaction.h"

void IBSQL::execute(const QString& sql, const SqlParams& params)
{
    Firebird::ITransaction* transaction = m_transaction.handle();
    auto& statement = m_statements[sql];
    if (!statement)
        statement = std::make_shared<PreparedStatement>(m_database.calls(), transaction, sql);
    statement->execute(transaction, params);
}
