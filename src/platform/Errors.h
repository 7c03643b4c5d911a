#pragma once

#include <QString>
#include <stdexcept>

// Failures are exceptions carrying the text the operator sees. Every layer
// raises one of these; only the window layer shows them.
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
// network failed); nothing that needs the database works until the program
// connects again, at its next start.
class DatabaseConnectionLost : public DatabaseError
{
    using DatabaseError::DatabaseError;
};
