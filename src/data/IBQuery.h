#pragma once

#include "PreparedStatement.h"
#include "SqlValue.h"
#include "platform/Currency.h"

#include <QHash>
#include <QString>

#include <memory>

class IBDatabase;
class IBTransaction;

// Runs the statements that return rows. One result is open at a time: every
// run closes the previous one. Statements are prepared once per text and
// reused. Used on the user-interface thread only.
class IBQuery
{
public:
    IBQuery(const QString& name, IBDatabase& database, IBTransaction& transaction);
    ~IBQuery();
    IBQuery(const IBQuery&) = delete;
    IBQuery& operator=(const IBQuery&) = delete;

    // Closes the open result, starts the transaction when it is not active,
    // runs the statement and fetches its first row.
    void open(const QString& sql, const SqlParams& params = {});
    void close();
    // Closes the open result and lets go of the prepared statements, which belong to an
    // attachment that is going; the next run prepares its statement afresh.
    void releaseStatements();
    bool isOpen() const { return m_cursor != nullptr; }

    // True when the first fetch gave a row.
    bool found() const { return m_rowsFetched > 0; }
    bool eof() const { return !m_onRow; }
    void next();

    QString fieldAsString(const QString& column) const;
    qint64 fieldAsInteger(const QString& column) const;
    Currency fieldAsCurrency(const QString& column) const;

private:
    unsigned columnIndex(const QString& column) const;
    PreparedStatement& prepared(const QString& sql);

    QString m_name;
    IBDatabase& m_database;
    IBTransaction& m_transaction;
    QHash<QString, std::shared_ptr<PreparedStatement>> m_statements;
    std::unique_ptr<ResultCursor> m_cursor;
    int m_rowsFetched = 0;
    bool m_onRow = false;
};
