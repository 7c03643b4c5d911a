#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// A private Firebird server on loopback for one test program, run by scripts/firebird-test-server
// on a root folder of the test's: its own port, security database and SYSDBA password. While it
// exists, ISC_USER and ISC_PASSWORD name SYSDBA and that password for the test's own connections
// (their former values come back when it goes). It can be stopped, or killed as a crash would
// kill it, and started again on the same root and port, with the same databases, so that its
// clients find it again under the names they have. Use it from one thread; kill() is safe to call
// from a callback of the Firebird client on that thread.
class FirebirdTestServer
{
public:
    FirebirdTestServer(const QString& root, const QByteArray& password);
    ~FirebirdTestServer();
    FirebirdTestServer(const FirebirdTestServer&) = delete;
    FirebirdTestServer& operator=(const FirebirdTestServer&) = delete;

    // Starts the server and waits until it answers: on a free port the first time, on the same
    // port after that. Throws std::runtime_error when it does not.
    void start();
    // Stops it as an administrator would. Nothing if it is not running.
    void stop();
    // Ends it at once with SIGKILL, as a crash or a pulled cable would, and returns when the
    // process is gone and its connections with it. Nothing if it is not running.
    void kill();
    bool isRunning() const { return m_processId > 0; }
    // Stops the process where it is (SIGSTOP), as a server that hangs or a pulled cable leaves
    // its connections: open, and never answered. resume() lets it go on (SIGCONT).
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    int port() const { return m_port; }
    // The server's process, 0 when it is not running.
    qint64 processId() const { return m_processId; }
    // The name that reaches `databasePath` through this server: "127.0.0.1/<port>:<path>".
    QString databaseName(const QString& databasePath) const;

private:
    QByteArray runScript(const QString& command, const QString& port = {});

    QString m_root;
    QByteArray m_password;
    QByteArray m_previousUser;
    QByteArray m_previousPassword;
    bool m_hadUser = false;
    bool m_hadPassword = false;
    int m_port = 0;
    qint64 m_processId = 0;
    std::atomic<bool> m_paused = false;
};
