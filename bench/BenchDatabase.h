#pragma once

#include <QString>

// Where a benchmark's POS database lives: the embedded engine on a file, or
// a private Firebird server on loopback started for the run.
class BenchDatabase
{
public:
    enum class Engine
    {
        Embedded,
        LoopbackServer
    };

    BenchDatabase(Engine engine, const QString& prefix);
    ~BenchDatabase();
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    // The name pos.ini gives for the database.
    const QString& databaseName() const { return m_databaseName; }

private:
    QString m_serverRoot;
    QString m_databaseName;
};

// Resident memory of this process in kilobytes.
long residentKilobytes();
