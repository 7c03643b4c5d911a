/*
 * Opens, checks and closes the program's database attachment through a DatabaseCalls object, which
 * bounds each wait for the server. connect() builds a new one, and m_calls holds it only once the
 * attachment is made, so connected() needs no client call. After an abandonment the old object
 * stays in m_calls, counted as not connected, until the next connect() or disconnect() drops it.
 * The wait and the bound are kept here as well, to be handed to each new attachment.
 */
#include "IBDatabase.h"

#include "FirebirdClient.h"
#include "IBTransaction.h"
#include "platform/EmbeddedEngine.h"
#include "platform/SupportLog.h"
#include "platform/UnplannedExit.h"

using namespace Firebird;

namespace {

// An attachment that nobody waits for any more: detached, or at least released on the client's
// side when the server cannot be told.
void letGoOf(IAttachment* attachment)
{
    // Runs on the worker that was given up, so it calls the client directly instead of going
    // through DatabaseCalls.
    try {
        // detach() releases the interface when it succeeds.
        FirebirdClient::call(
            [attachment](ThrowStatusWrapper* status) { attachment->detach(status); });
    } catch (const DatabaseError&) {
        attachment->release();
    }
}

} // namespace

DatabaseCredentials DatabaseCredentials::fromEnvironment()
{
    DatabaseCredentials credentials;
    credentials.userName = qEnvironmentVariable("ISC_USER", QStringLiteral("sysdba"));
    credentials.password = qEnvironmentVariable("ISC_PASSWORD");
    return credentials;
}

std::chrono::seconds noAnswerBoundFromEnvironment()
{
    bool valid = false;
    // With an upload wait of 20 seconds, say, the least bound is 21: a setting of 20, 0 or -5
    // becomes 21, while 21 and 90 stand.
    const int seconds = qEnvironmentVariableIntValue("STOCKTAKE_NO_ANSWER_SECONDS", &valid);
    if (!valid)
        return std::chrono::seconds(60);
    // A bound within the upload's wait for another station would abort that wait.
    constexpr int least = IBTransaction::uploadWaitSeconds + 1;
    if (seconds < least) {
        logSupportEvent(QStringLiteral("STOCKTAKE_NO_ANSWER_SECONDS is %1, not longer than an "
                                       "upload's wait for another station (%2 seconds): %3 "
                                       "seconds are used")
                            .arg(seconds)
                            .arg(IBTransaction::uploadWaitSeconds)
                            .arg(least));
        return std::chrono::seconds(least);
    }
    return std::chrono::seconds(seconds);
}

IBDatabase::~IBDatabase()
{
    disconnect();
}

void IBDatabase::setCallWait(CallWait wait)
{
    m_wait = std::move(wait);
    if (m_calls)
        m_calls->setWait(m_wait);
}

void IBDatabase::setNoAnswerBound(std::chrono::seconds bound)
{
    m_noAnswerBound = bound;
    if (m_calls)
        m_calls->setNoAnswerBound(bound);
}

void IBDatabase::connect()
{
    if (connected())
        return;
    // Drops an abandoned attachment's calls, which connected() reports as not connected; no client
    // call is made for them.
    disconnect();
    if (m_databaseName.isEmpty())
        throw DatabaseError(QStringLiteral("Database name is missing"));
    prepareEmbeddedLockFolder();
    // Holds UTF-8 copies and nothing of this object, since the worker may still be running it
    // after the attach was given up and the caller has moved on.
    const auto attach = [name = m_databaseName.toUtf8(), user = m_credentials.userName.toUtf8(),
                         password = m_credentials.password.toUtf8()](ThrowStatusWrapper* status) {
        const FirebirdClient::ParameterBlock parameters =
            FirebirdClient::newParameterBlock(status, IXpbBuilder::DPB);
        parameters->insertString(status, isc_dpb_user_name, user.constData());
        if (!password.isEmpty())
            parameters->insertString(status, isc_dpb_password, password.constData());
        parameters->insertString(status, isc_dpb_lc_ctype, "UTF8");
        parameters->insertInt(status, isc_dpb_connect_timeout, connectTimeoutSeconds);
        IProvider* provider = FirebirdClient::master()->getDispatcher();
        // Releases the provider on return and on a throw alike, as the calls below raise their
        // failures through the status.
        struct ReleaseProvider
        {
            IProvider* provider;
            ~ReleaseProvider() { provider->release(); }
        } releaseProvider{provider};
        return provider->attachDatabase(status, name.constData(),
                                        parameters->getBufferLength(status),
                                        parameters->getBuffer(status));
    };
    // Kept local until the attachment is made: when attach() throws, m_calls stays empty and the
    // next connect() starts afresh.
    auto calls = std::make_shared<DatabaseCalls>(m_noAnswerBound, abortEndSeconds, m_wait);
    calls->attach(attach, letGoOf);
    m_calls = std::move(calls);
    // The attachment may have loaded the client's plug-ins, with exit handlers of their own.
    UnplannedExit::runFirst();
}

void IBDatabase::disconnect()
{
    // m_calls is emptied first, so the object counts as disconnected while the detach is still
    // being waited for; the local pointer keeps the worker alive until then.
    const std::shared_ptr<DatabaseCalls> calls = std::exchange(m_calls, nullptr);
    if (!calls || calls->abandoned())
        return;
    IAttachment* attachment = calls->attachment();
    try {
        // detach() releases the interface when it succeeds.
        calls->run([attachment](ThrowStatusWrapper* status) { attachment->detach(status); });
    } catch (const DatabaseError&) {
        // Does nothing if the detach itself went unanswered and the attachment was abandoned over
        // it.
        calls->release(attachment);
    }
}

bool IBDatabase::connected() const
{
    // Tells only what is known on this side; a connection that the server has dropped still counts
    // until a call fails.
    return m_calls && !m_calls->abandoned();
}

bool IBDatabase::answers() const
{
    if (!connected())
        return false;
    try {
        IAttachment* attachment = m_calls->attachment();
        m_calls->run([attachment](ThrowStatusWrapper* status) { attachment->ping(status); });
        return true;
    } catch (const DatabaseNotAnswering&) {
        // Caught ahead of DatabaseError, so that silence reaches the caller as an exception and
        // only a ping that failed outright gives false.
        throw;
    } catch (const DatabaseError&) {
        return false;
    }
}

IAttachment* IBDatabase::attachment() const
{
    return calls()->attachment();
}

std::shared_ptr<DatabaseCalls> IBDatabase::calls() const
{
    if (!connected())
        throw DatabaseError(QStringLiteral("Database not connected"));
    return m_calls;
}
