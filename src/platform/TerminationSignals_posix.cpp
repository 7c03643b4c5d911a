/*
 * A signal becomes a Qt signal here by way of a socket pair. The handler writes one byte, the
 * notifier wakes the event loop, and readPending emits `received` once per byte. The pair is
 * shared at file level because a signal handler is given no object pointer.
 */
#include "platform/TerminationSignals.h"

#include "platform/Errors.h"
#include "platform/PosixFile.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> terminationSignals{SIGTERM, SIGINT, SIGHUP};

// [0] written by the handler, [1] read in the event loop.
std::array<int, 2> signalPipe{-1, -1};

extern "C" void writeSignalNumber(int signalNumber)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // Nothing to do if the pipe is full: enough signals are waiting to end the run.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : terminationSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // Both ends are non-blocking: the handler cannot hang on a full buffer, and the loop in
    // readPending ends once the buffer is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe.data()) !=
        0)
        throw StockTakeError(QStringLiteral("Cannot prepare for the end of the session. %1")
                                 .arg(PosixFile::systemReason(errno)));
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    setHandler(writeSignalNumber);
}

TerminationSignals::~TerminationSignals()
{
    // The default action comes back before the ends are closed, so that no later signal writes to
    // a closed descriptor.
    setHandler(SIG_DFL);
    delete m_notifier;
    for (int& end : signalPipe)
        PosixFile::close(std::exchange(end, -1));
}

void TerminationSignals::readPending()
{
    char signalNumber = 0;
    while (::read(signalPipe[1], &signalNumber, 1) == 1)
        emit received(signalNumber);
}
