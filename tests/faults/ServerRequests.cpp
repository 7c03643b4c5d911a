/*
 * Counts the sends that go to one server port and runs the test's callback before passing each on
 * to the system's send().
 */
#include "ServerRequests.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <sys/socket.h>

namespace {

int peerPort(int socket)
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // An unconnected or non-IPv4 socket gives -1, which matches no real port, so its sends go
    // uncounted.
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        peer.sin_family != AF_INET)
        return -1;
    return ntohs(peer.sin_port);
}

} // namespace

void ServerRequests::beforeSend(int socket)
{
    const std::lock_guard lock(s_mutex);
    if (s_counting && peerPort(socket) == s_counting->m_serverPort) {
        ++s_counting->m_count;
        // Runs with s_mutex held: a callback that called count() would lock it twice, so it gets
        // the number as argument.
        if (s_counting->m_beforeRequest)
            s_counting->m_beforeRequest(s_counting->m_count);
    }
}

// The program's own send(), which the Firebird client library calls in place of the C library's.
extern "C" ssize_t send(int socket, const void* buffer, size_t length, int flags)
{
    using Send = ssize_t (*)(int, const void*, size_t, int);
    // RTLD_NEXT skips this definition, which would otherwise call itself without end.
    static const auto systemSend = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "send"));
    ServerRequests::beforeSend(socket);
    return systemSend(socket, buffer, length, flags);
}
