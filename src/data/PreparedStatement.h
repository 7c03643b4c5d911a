#pragma once

#include "DatabaseCalls.h"
#include "SqlValue.h"
#include "platform/Currency.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Firebird {
class IAttachment;
class IMessageMetadata;
class IResultSet;
class IStatement;
class ITransaction;
} // namespace Firebird

// Rows fetched on the attachment's worker, one after another in one buffer, for the asking thread
// to step through: each trip to the worker brings many. Shared with the call that fetches them,
// which may outlive the cursor when it is abandoned.
struct FetchedRows
{
    QByteArray bytes;
    unsigned rowLength = 0;
    int count = 0;
    // The result set has no rows beyond these, and was closed when that was found.
    bool atEnd = false;
};

// The rows of an open cursor, one row at a time. Column values are read by
// index in the forms the program needs: text, whole number, currency.
// Used on the asking thread; its client calls run on the attachment's worker, which fetches the
// rows in batches and closes the result set at its end: a lookup of one row is one trip.
class ResultCursor
{
public:
    // `fetched` holds the rows the open fetched with it; `resultSet` is empty when they reached
    // the end.
    ResultCursor(ClientHandle<Firebird::IResultSet> resultSet, Firebird::IMessageMetadata* metadata,
                 std::shared_ptr<FetchedRows> fetched);
    ResultCursor(const ResultCursor&) = delete;
    ResultCursor& operator=(const ResultCursor&) = delete;

    // Steps to the next row; false when there is none.
    bool fetchNext();
    void close();

    std::optional<unsigned> columnIndex(const QString& name) const;
    bool isNull(unsigned column) const;
    // CHAR keeps its blanks up to its width in characters; NULL is empty.
    QString text(unsigned column) const;
    // NULL is 0; a scaled number is cut to its whole part.
    qint64 integer(unsigned column) const;
    // NULL is 0; NUMERIC and DECIMAL are read from their exact scaled integer.
    Currency currency(unsigned column) const;

private:
    struct Column
    {
        QString name;
        unsigned type = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charset = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    struct ScaledNumber
    {
        qint64 value = 0;
        int scale = 0;
    };

    const char* field(unsigned column) const;
    std::optional<ScaledNumber> exactNumber(unsigned column) const;

    ClientHandle<Firebird::IResultSet> m_resultSet;
    std::vector<Column> m_columns;
    // The current row, copied from the rows fetched, which the next fetch of a batch replaces.
    QByteArray m_row;
    std::shared_ptr<FetchedRows> m_fetched;
    int m_nextFetched = 0;
};

// One statement prepared on an attachment. A Firebird statement outlives the
// commits of the transaction it was prepared in, so it is prepared once and
// given the current transaction at each execution.
// Used on the asking thread; its client calls run on the attachment's worker.
class PreparedStatement
{
public:
    PreparedStatement(std::shared_ptr<DatabaseCalls> calls, Firebird::ITransaction* transaction,
                      const QString& sql);
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    void execute(Firebird::ITransaction* transaction, const SqlParams& params);
    // Opens the cursor and fetches its first rows in one trip to the worker.
    std::unique_ptr<ResultCursor> openCursor(Firebird::ITransaction* transaction,
                                             const SqlParams& params);

private:
    std::shared_ptr<DatabaseCalls> m_calls;
    ClientHandle<Firebird::IStatement> m_statement;
    ClientHandle<Firebird::IMessageMetadata> m_outputMetadata;
    unsigned m_rowLength = 0;
};
