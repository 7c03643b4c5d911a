#pragma once

#include <functional>
#include <vector>

class IBDatabase;
namespace Firebird {
class ITransaction;
}

// A transaction on the one connection, of one of the two kinds the program
// uses. Queries start it when it is not active; it stays active until commit
// or rollback. Used on the user-interface thread only.
class IBTransaction
{
public:
    enum class Kind
    {
        // The checks and the reports: each statement sees what was committed
        // when it started, never waits for a till's uncommitted rows, and,
        // being read-only, does not hold back the server's garbage collection
        // however long it stays open.
        ReadCommittedReadOnly,
        // An upload, started and ended by it: read-write, seeing what was
        // committed when each statement started, and waiting at most
        // lockTimeoutSeconds for a row another station has locked.
        ShortWrite,
    };
    static constexpr int lockTimeoutSeconds = 5;

    IBTransaction(IBDatabase& database, Kind kind) : m_database(database), m_kind(kind) {}
    ~IBTransaction();
    IBTransaction(const IBTransaction&) = delete;
    IBTransaction& operator=(const IBTransaction&) = delete;

    bool inTransaction() const { return m_transaction != nullptr; }
    void startTransaction();
    // Closes the components' open results first. A failed commit leaves the
    // transaction active.
    void commit();
    void rollback();

    // The active transaction; raises "Transaction is not active" when none is.
    Firebird::ITransaction* handle() const;

    // Called before the transaction ends, so that results opened in it are
    // closed first.
    void onEnding(std::function<void()> closeResults);

private:
    void notifyEnding();

    IBDatabase& m_database;
    Kind m_kind;
    Firebird::ITransaction* m_transaction = nullptr;
    std::vector<std::function<void()>> m_endingListeners;
};
