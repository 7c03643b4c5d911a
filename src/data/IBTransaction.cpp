#include "IBTransaction.h"

#include "DatabaseCalls.h"
#include "FirebirdClient.h"
#include "IBDatabase.h"

#include <QByteArray>

#include <array>

using namespace Firebird;

namespace {

// The tables an upload writes, as the server stores their names.
constexpr std::array uploadTables{"STOCK_TAKE", "STOCK_COUNT"};

// The transaction parameter block of each kind.
QByteArray parametersOf(IBTransaction::Kind kind)
{
    return FirebirdClient::call([&](ThrowStatusWrapper* status) {
        const FirebirdClient::ParameterBlock builder =
            FirebirdClient::newParameterBlock(status, IXpbBuilder::TPB);
        const bool readOnly = kind == IBTransaction::Kind::ReadCommittedReadOnly;
        builder->insertTag(status, readOnly ? isc_tpb_read : isc_tpb_write);
        builder->insertTag(status, isc_tpb_read_committed);
        builder->insertTag(status, isc_tpb_rec_version);
        if (readOnly) {
            // Reading the last committed version never waits; nothing to wait for.
            builder->insertTag(status, isc_tpb_nowait);
        } else {
            builder->insertTag(status, isc_tpb_wait);
            builder->insertInt(status, isc_tpb_lock_timeout, IBTransaction::uploadWaitSeconds);
            for (const char* table : uploadTables) {
                builder->insertString(status, isc_tpb_lock_write, table);
                builder->insertTag(status, isc_tpb_protected);
            }
        }
        return QByteArray(reinterpret_cast<const char*>(builder->getBuffer(status)),
                          int(builder->getBufferLength(status)));
    });
}

} // namespace

IBTransaction::~IBTransaction()
{
    // The data module commits at the end of the run; a transaction still
    // active here ends without its work.
    forget();
}

void IBTransaction::startTransaction()
{
    if (m_transaction)
        return;
    std::shared_ptr<DatabaseCalls> calls = m_database.calls();
    const QByteArray parameters = parametersOf(m_kind);
    m_transaction =
        calls->run([attachment = calls->attachment(), parameters](ThrowStatusWrapper* status) {
            return attachment->startTransaction(
                status, unsigned(parameters.size()),
                reinterpret_cast<const unsigned char*>(parameters.constData()));
        });
    m_calls = std::move(calls);
}

void IBTransaction::commit()
{
    ITransaction* transaction = handle();
    notifyEnding();
    // commit() releases the interface when it succeeds.
    m_calls->run([transaction](ThrowStatusWrapper* status) { transaction->commit(status); });
    m_transaction = nullptr;
    m_calls.reset();
}

void IBTransaction::rollback()
{
    ITransaction* transaction = handle();
    notifyEnding();
    try {
        m_calls->run([transaction](ThrowStatusWrapper* status) { transaction->rollback(status); });
    } catch (const DatabaseError&) {
        // A transaction that cannot even be rolled back (a lost connection)
        // is gone on the server; forget it here too.
        forget();
        throw;
    }
    m_transaction = nullptr;
    m_calls.reset();
}

void IBTransaction::forget()
{
    if (m_calls)
        m_calls->release(std::exchange(m_transaction, nullptr));
    m_calls.reset();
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
    for (const auto& closeResults : m_endingListeners)
        closeResults();
}
