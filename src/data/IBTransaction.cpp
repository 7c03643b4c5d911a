#include "IBTransaction.h"

#include "FirebirdClient.h"
#include "IBDatabase.h"

using namespace Firebird;

IBTransaction::~IBTransaction()
{
    // The data module commits at the end of the run; a transaction still
    // active here ends without its work.
    if (m_transaction)
        m_transaction->release();
}

void IBTransaction::startTransaction()
{
    if (m_transaction)
        return;
    IAttachment* attachment = m_database.attachment();
    m_transaction = FirebirdClient::call([&](ThrowStatusWrapper* status) {
        return attachment->startTransaction(status, 0, nullptr);
    });
    ++m_generation;
}

void IBTransaction::commit()
{
    ITransaction* transaction = handle();
    notifyEnding();
    // commit() releases the interface when it succeeds.
    FirebirdClient::call([&](ThrowStatusWrapper* status) { transaction->commit(status); });
    m_transaction = nullptr;
}

void IBTransaction::rollback()
{
    ITransaction* transaction = handle();
    notifyEnding();
    try {
        FirebirdClient::call([&](ThrowStatusWrapper* status) { transaction->rollback(status); });
    } catch (const DatabaseError&) {
        // A transaction that cannot even be rolled back (a lost connection)
        // is gone on the server; forget it here too.
        transaction->release();
        m_transaction = nullptr;
        throw;
    }
    m_transaction = nullptr;
}

ITransaction* IBTransaction::handle() const
{
    if (!m_transaction)
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    return m_transaction;
}

void IBTransaction::onEnding(std::function<void()> closeResults)
{
    m_endingListeners.push_back(std::move(closeResults));
}

void IBTransaction::notifyEnding()
{
    ++m_generation;
    for (const auto& closeResults : m_endingListeners)
        closeResults();
}
