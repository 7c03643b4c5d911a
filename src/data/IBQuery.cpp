/*
 * Runs SQL within a transaction and steps through the rows, with one cursor open at a time.
 * Statements are prepared once per SQL text and kept across close(), so opening the same text
 * again reuses them. Fields can be read only while m_onRow is true.
 */
#include "IBQuery.h"

#include "IBDatabase.h"
#include "IBTransaction.h"
#include "platform/Errors.h"

IBQuery::IBQuery(const QString& name, IBDatabase& database, IBTransaction& transaction)
    : m_name(name), m_database(database), m_transaction(transaction)
{
    m_transaction.onEnding([this] { close(); });
}

IBQuery::~IBQuery()
{
    close();
}

void IBQuery::open(const QString& sql, const SqlParams& params)
{
    close();
    // Comes before prepared(), which needs the transaction's handle.
    if (!m_transaction.inTransaction())
        m_transaction.startTransaction();
    PreparedStatement& statement = prepared(sql);
    m_cursor = statement.openCursor(m_transaction.handle(), params);
    // The open brought its first rows, if any.
    m_onRow = m_cursor->fetchNext();
    // With three rows the count is 1 here and 3 after two calls of next(); a third call leaves it
    // at 3 and clears m_onRow.
    m_rowsFetched = m_onRow ? 1 : 0;
}

void IBQuery::close()
{
    if (m_cursor)
        m_cursor->close();
    m_cursor.reset();
    m_rowsFetched = 0;
    m_onRow = false;
}

void IBQuery::releaseStatements()
{
    // The cursor goes before the statement it was opened from.
    close();
    m_statements.clear();
}

void IBQuery::next()
{
    if (!m_onRow)
        return;
    m_onRow = m_cursor->fetchNext();
    if (m_onRow)
        ++m_rowsFetched;
}

QString IBQuery::fieldAsString(const QString& column) const
{
    return m_cursor->text(columnIndex(column));
}

qint64 IBQuery::fieldAsInteger(const QString& column) const
{
    return m_cursor->integer(columnIndex(column));
}

Currency IBQuery::fieldAsCurrency(const QString& column) const
{
    return m_cursor->currency(columnIndex(column));
}

unsigned IBQuery::columnIndex(const QString& column) const
{
    if (!m_onRow)
        throw DatabaseError(m_name + QStringLiteral(": Cannot read a field: no current row"));
    const auto index = m_cursor->columnIndex(column);
    if (!index)
        throw DatabaseError(m_name + QStringLiteral(": Field '%1' not found").arg(column));
    return *index;
}

PreparedStatement& IBQuery::prepared(const QString& sql)
{
    // If preparing throws, the empty entry stays and the next open of this text prepares again.
    auto& statement = m_statements[sql];
    if (!statement)
        statement =
            std::make_shared<PreparedStatement>(m_database.calls(), m_transaction.handle(), sql);
    return *statement;
}
