#pragma once

#include <QString>
#include <stdexcept>

// How failures travel, in the whole program:
// - A failure is an exception carrying the text the operator sees: one of the
//   types below. The library (platform, data, scan, upload, intake) raises it
//   or returns it, and never shows anything itself.
// - The window layer shows it: a command's handler lets it reach runCommand,
//   which puts the text in a message box; start-up shows what the data module
//   reports (a failed connection) and the settings dialog what it raises.
// - A failure is caught where the program's behaviour says so (per scan line
//   in a pass, per row in a recheck, around the printing of an upload) and
//   nowhere else.
class StockTakeError : public std::runtime_error
{
public:
    explicit StockTakeError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Text that does not read as the number it should be.
class ConversionError : public StockTakeError
{
    using StockTakeError::StockTakeError;
};

// A file or device that cannot be opened, written or closed.
class FileError : public StockTakeError
{
    using StockTakeError::StockTakeError;
};

// A registry value of the wrong type.
class RegistryError : public StockTakeError
{
    using StockTakeError::StockTakeError;
};

// Anything the database client reports, with the server's message.
class DatabaseError : public StockTakeError
{
    using StockTakeError::StockTakeError;
};

// The connection to the database server is gone (the server stopped, the
// network failed): the command that met it stops there, and the next command
// that needs the database attaches again.
class DatabaseConnectionLost : public DatabaseError
{
    using DatabaseError::DatabaseError;
};

// A call that the database did not answer within its bound: the attachment was aborted (or
// abandoned) and the command stops there, as for a lost connection.
class DatabaseNotAnswering : public DatabaseConnectionLost
{
    using DatabaseConnectionLost::DatabaseConnectionLost;
};

// The server refused the user name and password of an attachment being made.
class DatabaseLoginRefused : public DatabaseError
{
    using DatabaseError::DatabaseError;
};

// The database could not be attached again after its connection was lost: the
// command did nothing.
class DatabaseUnreachable : public DatabaseError
{
    using DatabaseError::DatabaseError;
};

// A row another transaction had changed or locked, and the wait for it ran
// out (or would never end): the statement was refused, the rest of the
// transaction is intact.
class DatabaseLockConflict : public DatabaseError
{
    using DatabaseError::DatabaseError;
};
