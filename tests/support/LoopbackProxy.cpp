/*
 * Relays TCP connections between clients on loopback and a server's port, and can stall or cut
 * them on request. One thread runs serve(), which polls the listener, a wake-up pipe and both
 * sides of each connection, and passes on what arrives. The test's thread only sets flags under
 * the mutex and writes to the pipe, so that a poll without a timeout notices them. The connection
 * list belongs to the proxy's thread, and the destructor touches it only after joining that
 * thread.
 */
#include "LoopbackProxy.h"

#include <QDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

// Port 0 lets the system choose a free port when the address is bound.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

// The smallest buffers the system allows on the proxy's side, so that a client that is not read
// soon fills what lies between and blocks in sending.
void keepBuffersSmall(int socket)
{
    const int bytes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

} // namespace

LoopbackProxy::LoopbackProxy(int serverPort) : m_serverPort(serverPort)
{
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        return;
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before listen(), because accepted sockets take their buffer sizes from the listener.
    keepBuffersSmall(m_listener);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    // Set only once everything has succeeded, and before the thread starts, so an early return
    // leaves port() at 0 and no thread to join.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread(&LoopbackProxy::serve, this);
}

LoopbackProxy::~LoopbackProxy()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The thread may be waiting in poll() without a timeout and would not see m_stopping
    // otherwise.
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (const Connection& connection : m_connections)
        close(connection);
    for (const int descriptor : {m_listener, m_wakeRead, m_wakeWrite}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

void LoopbackProxy::keepClientSendBuffersSmall() const
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // The entries are links to sockets and pipes that name no real file, which QDir lists only
    // with the System filter.
    for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System)) {
        const int descriptor = entry.toInt();
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        // Only the client's end has the proxy's port as its peer. The proxy's own ends have the
        // client's port or the server's there, and descriptors that are not connected sockets fail
        // the call.
        if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == m_port) {
            const int bytes = 1;
            ::setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        }
    }
}

void LoopbackProxy::hold()
{
    const std::lock_guard lock(m_mutex);
    m_holding = true;
}

void LoopbackProxy::forward()
{
    {
        const std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    // While holding, the thread does not watch the connections, so waiting data alone would not
    // wake it.
    wake();
}

void LoopbackProxy::dropConnections(Ending ending)
{
    std::unique_lock lock(m_mutex);
    m_dropRequested = ending;
    // The thread cannot take the request until the wait below releases the mutex, so its
    // notification cannot come too early.
    wake();
    // A connection made after this returns must not be dropped with the old ones.
    m_dropped.wait(lock, [this] { return !m_dropRequested; });
}

void LoopbackProxy::wake()
{
    // The byte stays in the pipe until it is read, so a wake-up sent before the thread reaches
    // poll() is not lost.
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &byte, 1);
}

void LoopbackProxy::close(const Connection& connection, Ending ending)
{
    for (const int side : {connection.client, connection.server}) {
        if (ending == Ending::Reset) {
            // Lingering for no time makes the close send RST.
            const linger abortive{1, 0};
            ::setsockopt(side, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(side);
    }
}

void LoopbackProxy::serve()
{
    for (;;) {
        bool holding = false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            // Taking the request also clears it, which is what dropConnections() waits for.
            if (const std::optional<Ending> ending = std::exchange(m_dropRequested, std::nullopt)) {
                for (const Connection& connection : m_connections)
                    close(connection, *ending);
                m_connections.clear();
                m_dropped.notify_all();
            }
            // Copied so that the mutex is free during poll() and the whole round works from one
            // value, even if the flag changes meanwhile.
            holding = m_holding;
        }
        // The listener and the wake-up first, then both sides of each connection unless held.
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (!holding) {
            for (const Connection& connection : m_connections) {
                watched.push_back({connection.client, POLLIN, 0});
                watched.push_back({connection.server, POLLIN, 0});
            }
        }
        // An interrupted wait leaves no valid results, so the round starts again with a fresh
        // list.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[1].revents) {
            char bytes[64];
            // Empties the pipe so that the next poll() can wait. Several wake-ups may be taken at
            // once, since the flags carry the meaning and not the bytes.
            [[maybe_unused]] const ssize_t read = ::read(m_wakeRead, bytes, sizeof bytes);
        }
        if (watched[0].revents)
            accept();
        std::vector<Connection> open;
        // Entries come in pairs after the first two: 2 and 3 belong to connection 0, 4 and 5 to
        // connection 1. accept() only appends, so these positions still hold.
        for (size_t index = 2; index < watched.size(); index += 2) {
            const Connection& connection = m_connections[(index - 2) / 2];
            if (passWhatArrived(connection, watched[index].revents, watched[index + 1].revents))
                open.push_back(connection);
            else
                close(connection);
        }
        // In a held round no connection was watched and the new list is empty, so the old one must
        // stay. Otherwise, with two connections watched, there are 6 entries, and (6 - 2) / 2 = 2
        // is the index of the first one just accepted.
        if (!holding) {
            // Connections accepted just now come after the ones watched.
            open.insert(open.end(), m_connections.begin() + ptrdiff_t(watched.size() - 2) / 2,
                        m_connections.end());
            m_connections = std::move(open);
        }
    }
}

bool LoopbackProxy::passWhatArrived(const Connection& connection, short fromClient,
                                    short fromServer)
{
    // Told to hold since the wait began: what arrived stays unread.
    if (holding())
        return true;
    // A hang-up or an error also counts as an event here; pass() then finds it when reading and
    // ends the connection.
    return (!fromClient || pass(connection.client, connection.server)) &&
           (!fromServer || pass(connection.server, connection.client));
}

bool LoopbackProxy::holding()
{
    const std::lock_guard lock(m_mutex);
    return m_holding;
}

void LoopbackProxy::accept()
{
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    keepBuffersSmall(server);
    const sockaddr_in address = loopback(m_serverPort);
    // The client has already been accepted, so a server that refuses shows up there as a
    // connection that closes at once.
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        ::close(server);
        return;
    }
    m_connections.push_back({client, server});
}

bool LoopbackProxy::pass(int from, int to)
{
    char bytes[16384];
    const ssize_t read = ::recv(from, bytes, sizeof bytes, 0);
    // 0 means the sender closed in order, and less than 0 an error. Either ends both directions.
    if (read <= 0)
        return false;
    for (ssize_t sent = 0; sent < read;) {
        // A send may take only part: if 4096 of 16384 bytes go, the next one starts at offset
        // 4096. MSG_NOSIGNAL turns a closed receiver into an error instead of a SIGPIPE that would
        // end the test program.
        const ssize_t now = ::send(to, bytes + sent, size_t(read - sent), MSG_NOSIGNAL);
        if (now <= 0)
            return false;
        sent += now;
    }
    return true;
}
