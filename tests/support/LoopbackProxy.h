#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A TCP proxy on loopback in front of a server's port. It forwards both ways until it is told to
// hold: then it reads nothing more from either side and leaves every connection open, as a server
// that hangs or a network that swallows everything does. A client then blocks, in sending once the
// buffers between are full, or in waiting for its answer. Connections made while it holds are
// accepted and held too. Its own thread forwards; the members are called from the test's thread.
class LoopbackProxy
{
public:
    explicit LoopbackProxy(int serverPort);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    // 0 when the proxy could not be opened.
    int port() const { return m_port; }

    // Gives this process's connections to the proxy the smallest send buffers the system allows,
    // so that a message of a few kilobytes blocks in sending while the proxy holds.
    void keepClientSendBuffersSmall() const;

    void hold();
    void forward();
    // How dropConnections() ends a connection: closed in order (FIN), as when a cable is pulled
    // and both ends notice, or reset (RST), as a firewall or a router that restarted does.
    enum class Ending
    {
        Close,
        Reset,
    };
    // Ends both sides of every connection made so far and returns once they are ended;
    // connections made later are forwarded as the proxy is told.
    void dropConnections(Ending ending = Ending::Close);

private:
    struct Connection
    {
        int client = -1;
        int server = -1;
    };

    void serve();
    void accept();
    bool holding();
    // False when a side closed or failed: the connection ends.
    bool passWhatArrived(const Connection& connection, short fromClient, short fromServer);
    static bool pass(int from, int to);
    void wake();
    static void close(const Connection& connection, Ending ending = Ending::Close);

    const int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::mutex m_mutex;
    std::condition_variable m_dropped;
    bool m_holding = false;
    std::optional<Ending> m_dropRequested;
    bool m_stopping = false;
    // The proxy's thread's own.
    std::vector<Connection> m_connections;
    std::thread m_thread;
};
