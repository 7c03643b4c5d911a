#pragma once

#include "data/FirebirdClient.h"
#include "data/IBDatabase.h"

#include <QByteArray>
#include <QString>

// A write transaction as the POS product's tills run one on the data module's connection: read
// committed, waiting for a locked row, reserving no table. Rolled back when it ends uncommitted.
class TillTransaction
{
public:
    explicit TillTransaction(IBDatabase& database) : m_attachment(database.attachment())
    {
        m_transaction = FirebirdClient::call([&](Firebird::ThrowStatusWrapper* status) {
            const FirebirdClient::ParameterBlock parameters =
                FirebirdClient::newParameterBlock(status, Firebird::IXpbBuilder::TPB);
            for (const int tag :
                 {isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait})
                parameters->insertTag(status, tag);
            parameters->insertInt(status, isc_tpb_lock_timeout, 5);
            return m_attachment->startTransaction(status, parameters->getBufferLength(status),
                                                  parameters->getBuffer(status));
        });
    }
    ~TillTransaction()
    {
        if (!m_transaction)
            return;
        try {
            FirebirdClient::call(
                [&](Firebird::ThrowStatusWrapper* status) { m_transaction->rollback(status); });
        } catch (const DatabaseError&) {
            // The connection is gone, and the transaction with it.
        }
    }
    TillTransaction(const TillTransaction&) = delete;
    TillTransaction& operator=(const TillTransaction&) = delete;

    void execute(const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        FirebirdClient::call([&](Firebird::ThrowStatusWrapper* status) {
            m_attachment->execute(status, m_transaction, 0, text.constData(), SQL_DIALECT_V6,
                                  nullptr, nullptr, nullptr, nullptr);
        });
    }
    // The transaction's number, as the server counts them.
    qint64 number()
    {
        return FirebirdClient::call([&](Firebird::ThrowStatusWrapper* status) {
            const unsigned char item = isc_info_tra_id;
            unsigned char answer[16] = {};
            m_transaction->getInfo(status, 1, &item, sizeof answer, answer);
            // The item, a two-byte length, then the number, lowest byte first.
            const short length = short(isc_portable_integer(answer + 1, 2));
            return qint64(isc_portable_integer(answer + 3, length));
        });
    }
    void commit()
    {
        FirebirdClient::call(
            [&](Firebird::ThrowStatusWrapper* status) { m_transaction->commit(status); });
        m_transaction = nullptr;
    }

private:
    Firebird::IAttachment* m_attachment;
    Firebird::ITransaction* m_transaction = nullptr;
};
