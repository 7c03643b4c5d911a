#include "IBDatabase.h"

#include "FirebirdClient.h"
#include "platform/FixedPaths.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

using namespace Firebird;

namespace {

// The embedded engine keeps its lock files in a shared folder. A user who
// may not write there gets a private one under the POS prefix instead.
void prepareEmbeddedLockFolder()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const QString defaultFolder = QStringLiteral("/tmp/firebird");
    const bool usable =
        QFileInfo::exists(defaultFolder)
            ? ::access(QFile::encodeName(defaultFolder).constData(), W_OK | X_OK) == 0
            : ::access("/tmp", W_OK | X_OK) == 0;
    if (usable)
        return;
    const QString privateFolder = posPrefix() + QStringLiteral("/firebird-lock");
    QDir().mkpath(privateFolder);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(privateFolder));
}

} // namespace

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
    m_attachment = FirebirdClient::call([&](ThrowStatusWrapper* status) {
        IUtil* util = FirebirdClient::master()->getUtilInterface();
        IXpbBuilder* parameters = util->getXpbBuilder(status, IXpbBuilder::DPB, nullptr, 0);
        struct ReleaseBuilder
        {
            IXpbBuilder* builder;
            ~ReleaseBuilder() { builder->dispose(); }
        } releaseBuilder{parameters};
        parameters->insertString(status, isc_dpb_user_name,
                                 m_credentials.userName.toUtf8().constData());
        if (!m_credentials.password.isEmpty())
            parameters->insertString(status, isc_dpb_password,
                                     m_credentials.password.toUtf8().constData());
        parameters->insertString(status, isc_dpb_lc_ctype, "UTF8");
        IProvider* provider = FirebirdClient::master()->getDispatcher();
        struct ReleaseProvider
        {
            IProvider* provider;
            ~ReleaseProvider() { provider->release(); }
        } releaseProvider{provider};
        return provider->attachDatabase(status, m_databaseName.toUtf8().constData(),
                                        parameters->getBufferLength(status),
                                        parameters->getBuffer(status));
    });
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

IAttachment* IBDatabase::attachment() const
{
    if (!m_attachment)
        throw DatabaseError(QStringLiteral("Database not connected"));
    return m_attachment;
}
