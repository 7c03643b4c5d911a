#include "IBDatabase.h"

#include "FirebirdClient.h"
#include "platform/EmbeddedEngine.h"

using namespace Firebird;

DatabaseCredentials DatabaseCredentials::fromEnvironment()
{
    DatabaseCredentials credentials;
    credentials.userName = qEnvironmentVariable("ISC_USER", QStringLiteral("sysdba"));
    credentials.password = qEnvironmentVariable("ISC_PASSWORD");
    return credentials;
}

IBDatabase::~IBDatabase()
{
    disconnect();
}

void IBDatabase::connect()
{
    if (m_attachment)
        return;
    if (m_databaseName.isEmpty())
        throw DatabaseError(QStringLiteral("Database name is missing"));
    prepareEmbeddedLockFolder();
    const auto attach = [&](ThrowStatusWrapper* status) {
        const FirebirdClient::ParameterBlock parameters =
            FirebirdClient::newParameterBlock(status, IXpbBuilder::DPB);
        parameters->insertString(status, isc_dpb_user_name,
                                 m_credentials.userName.toUtf8().constData());
        if (!m_credentials.password.isEmpty())
            parameters->insertString(status, isc_dpb_password,
                                     m_credentials.password.toUtf8().constData());
        parameters->insertString(status, isc_dpb_lc_ctype, "UTF8");
        parameters->insertInt(status, isc_dpb_connect_timeout, connectTimeoutSeconds);
        IProvider* provider = FirebirdClient::master()->getDispatcher();
        struct ReleaseProvider
        {
            IProvider* provider;
            ~ReleaseProvider() { provider->release(); }
        } releaseProvider{provider};
        return provider->attachDatabase(status, m_databaseName.toUtf8().constData(),
                                        parameters->getBufferLength(status),
                                        parameters->getBuffer(status));
    };
    m_attachment = FirebirdClient::call<FirebirdClient::throwAttachFailureOf>(attach);
}

void IBDatabase::disconnect()
{
    if (!m_attachment)
        return;
    IAttachment* attachment = std::exchange(m_attachment, nullptr);
    try {
        // detach() releases the interface when it succeeds.
        FirebirdClient::call([&](ThrowStatusWrapper* status) { attachment->detach(status); });
    } catch (const DatabaseError&) {
        attachment->release();
    }
}

bool IBDatabase::answers() const
{
    if (!m_attachment)
        return false;
    try {
        FirebirdClient::call([&](ThrowStatusWrapper* status) { m_attachment->ping(status); });
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

IAttachment* IBDatabase::attachment() const
{
    if (!m_attachment)
        throw DatabaseError(QStringLiteral("Database not connected"));
    return m_attachment;
}
