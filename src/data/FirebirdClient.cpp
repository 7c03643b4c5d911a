/*
 * Sorts the client library's failures into the program's own exceptions and keeps what the whole
 * process shares of that library. FirebirdClient::call passes a failed status to one of the two
 * throw functions, which search its vector for known codes and take the text from formatStatus.
 * The lists of codes thus decide which exception a caller gets to handle.
 */
#include "FirebirdClient.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <array>

namespace {

// The codes with which the client reports a server it can no longer reach.
constexpr std::array<ISC_STATUS, 8> lostConnectionCodes{
    isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
    isc_conn_lost,     isc_att_shutdown, isc_shutdown,      isc_net_server_shutdown};

// The codes with which the server refuses a row another transaction holds.
constexpr std::array<ISC_STATUS, 4> lockConflictCodes{isc_lock_conflict, isc_lock_timeout,
                                                      isc_deadlock, isc_update_conflict};

// The code with which the server refuses a user name and password.
constexpr std::array<ISC_STATUS, 1> loginRefusedCodes{isc_login};

// Walks the whole vector, not just its first code, since a telling code may stand behind a more
// general one. In gds, other code, string, text, gds, isc_net_read_err, end, it looks at positions
// 0, 2 and 4 and matches at 4.
template <std::size_t Count>
bool reportsAnyOf(const ISC_STATUS* item, const std::array<ISC_STATUS, Count>& codes)
{
    while (*item != isc_arg_end) {
        if (item[0] == isc_arg_gds && std::find(codes.begin(), codes.end(), item[1]) != codes.end())
            return true;
        // A counted string takes its length and its address; every other argument one value.
        item += item[0] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

} // namespace

namespace FirebirdClient {

Firebird::IMaster* master()
{
    // A local static is initialised once even when worker and abort threads get here together.
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

ParameterBlock newParameterBlock(Firebird::ThrowStatusWrapper* status, unsigned kind)
{
    return ParameterBlock(master()->getUtilInterface()->getXpbBuilder(status, kind, nullptr, 0));
}

void refuseShutdownOnSignals()
{
    // A nonzero answer to the confirmation refuses the shutdown; one asked for any reason but a
    // signal goes ahead.
    ISC_STATUS_ARRAY status = {};
    const auto refuseSignalled = [](const int reason, const int, void*) -> int {
        return reason == fb_shutrsn_signal ? 1 : 0;
    };
    if (fb_shutdown_callback(status, refuseSignalled, fb_shut_confirmation, nullptr) != 0)
        throw DatabaseError(QStringLiteral("The database client refused to leave signals to the "
                                           "program (status %1)")
                                .arg(status[1]));
}

QString formatStatus(Firebird::IStatus* status)
{
    char buffer[2048] = {};
    master()->getUtilInterface()->formatStatus(buffer, sizeof buffer, status);
    return QString::fromUtf8(buffer).trimmed();
}

QString connectionLostMessage(const QString& reason)
{
    return QStringLiteral("The connection to the database was lost (%1). The command stopped "
                          "there; the next one connects to the database again.")
        .arg(reason);
}

void throwFailureOf(Firebird::IStatus* status)
{
    const QString message = formatStatus(status);
    // Tested before the lock conflicts, so a vector with codes of both kinds counts as a lost
    // connection.
    if (reportsAnyOf(status->getErrors(), lostConnectionCodes))
        throw DatabaseConnectionLost(connectionLostMessage(message));
    if (reportsAnyOf(status->getErrors(), lockConflictCodes))
        throw DatabaseLockConflict(message);
    throw DatabaseError(message);
}

void throwAttachFailureOf(Firebird::IStatus* status)
{
    if (reportsAnyOf(status->getErrors(), loginRefusedCodes))
        throw DatabaseLoginRefused(formatStatus(status));
    throw DatabaseError(formatStatus(status));
}

} // namespace FirebirdClient
