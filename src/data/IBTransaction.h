#pragma once

#include <functional>
#include <memory>
#include <vector>

class DatabaseCalls;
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
        // committed when each statement started. It reserves Stock_take and
        // stock_count for protected write as it starts, so that uploads of
        // several stations follow one another: each sees every upload
        // committed before it, and no two ask "is this bay counted?" at the
        // same time. Readers never wait for it; other writers of these two
        // tables wait until it ends. It waits at most uploadWaitSeconds for
        // another station's upload to end.
        Upload,
    };
    static constexpr int uploadWaitSeconds = 30;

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

    // Lets go of the transaction on the client's side only: it went with its connection, or the
    // run ends without its work.
    void forget();

    IBDatabase& m_database;
    Kind m_kind;
    // The calls of the attachment it was started on.
    std::shared_ptr<DatabaseCalls> m_calls;
    Firebird::ITransaction* m_transaction = nullptr;
    std::vector<std::function<void()>> m_endingListeners;
};
