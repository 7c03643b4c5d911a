#pragma once

#include "platform/Errors.h"

#include <firebird/Interface.h>

#include <memory>
#include <utility>

// Access to the Firebird client library's master interface and the
// conversion of its failures into DatabaseError with the server's message.
namespace FirebirdClient {

Firebird::IMaster* master();

// A parameter block being built (IXpbBuilder::DPB, TPB...), disposed with its owner.
struct ParameterBlockDisposer
{
    void operator()(Firebird::IXpbBuilder* builder) const { builder->dispose(); }
};
using ParameterBlock = std::unique_ptr<Firebird::IXpbBuilder, ParameterBlockDisposer>;
ParameterBlock newParameterBlock(Firebird::ThrowStatusWrapper* status, unsigned kind);

// The client library shuts its engine and connections down itself when the process gets SIGINT or
// SIGTERM; the program ends the run on those signals itself, so the library is told to refuse.
void refuseShutdownOnSignals();

// The status vector formatted the way the client library prints it.
QString formatStatus(Firebird::IStatus* status);

// What the operator is told when the connection is gone, for the reason given.
QString connectionLostMessage(const QString& reason);

// Raises the failure: DatabaseConnectionLost when the server can no longer
// be reached, DatabaseError with the server's message otherwise.
[[noreturn]] void throwFailureOf(Firebird::IStatus* status);

// Raises the failure of an attachment being made: DatabaseError with the
// client's message, whatever it is, since no connection was there to lose;
// DatabaseLoginRefused when the server refused the user name and password.
[[noreturn]] void throwAttachFailureOf(Firebird::IStatus* status);

// Runs one or more client calls with a throwing status wrapper and turns
// any failure into a DatabaseError (or DatabaseConnectionLost), or into what
// raiseFailure raises.
template <void (*raiseFailure)(Firebird::IStatus*) = throwFailureOf, typename Call>
auto call(Call&& clientCall)
{
    Firebird::ThrowStatusWrapper status(master()->getStatus());
    try {
        if constexpr (std::is_void_v<decltype(clientCall(&status))>) {
            clientCall(&status);
            status.dispose();
        } else {
            auto result = clientCall(&status);
            status.dispose();
            return result;
        }
    } catch (const Firebird::FbException& failure) {
        status.dispose();
        raiseFailure(failure.getStatus());
    }
}

} // namespace FirebirdClient
