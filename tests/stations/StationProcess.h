#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A station (or a till) of the store: one of the helper programs in a process of its own, on a
// POS prefix of its own whose pos.ini names the shared database. It answers each command with
// one line.
class StationProcess
{
public:
    StationProcess(const QString& program, const QString& databaseName);
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // Sends the command and returns its answer.
    QString send(const QString& command);
    // Sends the command without waiting; answer() reads its answer later.
    void post(const QString& command);
    // The next answer line; throws std::runtime_error when none comes within a minute.
    QString answer();
    // Ends the process with SIGKILL: its connection closes without a word to the server.
    void kill();

private:
    QTemporaryDir m_prefix;
    QProcess m_process;
};
