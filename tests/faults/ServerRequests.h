#pragma once

#include <functional>
#include <mutex>
#include <utility>

// The requests that this process sends to a Firebird server while an object of this class
// exists, counted from 1. The Firebird client library sends each request with one call of the C
// library's send(); a test program that links ServerRequests.cpp has its own send() (the client
// library calls it, as an executable's symbols come first), which calls beforeRequest just before
// each request to the server leaves. A test can so kill the server exactly as request n is about
// to reach it. One object at a time, made and ended on the thread that uses the database;
// beforeRequest runs on the thread that sends.
class ServerRequests
{
public:
    ServerRequests(int serverPort, std::function<void(int)> beforeRequest = {})
        : m_serverPort(serverPort), m_beforeRequest(std::move(beforeRequest))
    {
        const std::lock_guard lock(s_mutex);
        s_counting = this;
    }
    ~ServerRequests()
    {
        const std::lock_guard lock(s_mutex);
        s_counting = nullptr;
    }
    ServerRequests(const ServerRequests&) = delete;
    ServerRequests& operator=(const ServerRequests&) = delete;

    int count() const
    {
        const std::lock_guard lock(s_mutex);
        return m_count;
    }

    // Called by send() for every socket it writes to.
    static void beforeSend(int socket);

private:
    // Requests leave from the attachments' worker threads, and from one given up that runs on
    // after the object has gone.
    static inline std::mutex s_mutex;
    static inline ServerRequests* s_counting = nullptr;
    int m_serverPort;
    std::function<void(int)> m_beforeRequest;
    int m_count = 0;
};
