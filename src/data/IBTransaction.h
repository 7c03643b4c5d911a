#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

class IBDatabase;
namespace Firebird {
class ITransaction;
}

// The program's one transaction on the one connection, with the server's
// default parameters (snapshot, read-write, wait). Queries start it when it
// is not active; it stays active until commit. Used on the user-interface
// thread only.
class IBTransaction
{
public:
    explicit IBTransaction(IBDatabase& database) : m_database(database) {}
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

    // Moves on whenever what the transaction sees may change: at its start,
    // at its end and with every write the program makes in it.
    quint64 generation() const { return m_generation; }
    void noteWrite() { ++m_generation; }

private:
    void notifyEnding();

    IBDatabase& m_database;
    Firebird::ITransaction* m_transaction = nullptr;
    std::vector<std::function<void()>> m_endingListeners;
    quint64 m_generation = 0;
};
