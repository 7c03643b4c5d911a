/*
 * Wraps the system calls on descriptors so that a signal does not surface as a failure. Errors are
 * left in errno, except by close(), which returns their text.
 */
#include "platform/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace PosixFile {

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::generic_category().message(errorNumber));
}

int open(const QByteArray& nativePath, int flags)
{
    constexpr mode_t everyoneMayReadAndWrite = 0666;
    int descriptor = -1;
    do {
        // O_CLOEXEC keeps the descriptor from being inherited by programs started later.
        descriptor = ::open(nativePath.constData(), flags | O_CLOEXEC, everyoneMayReadAndWrite);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

qsizetype writeAll(int descriptor, QByteArrayView bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written,
                                      static_cast<size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // write() sets no errno when it returns 0, so an old value is cleared here. Leaving
            // the loop keeps it from spinning.
            if (count == 0)
                errno = 0;
            break;
        }
        written += count;
    }
    return written;
}

std::optional<QString> close(int descriptor)
{
    if (::close(descriptor) != 0 && errno != EINTR)
        return systemReason(errno);
    return std::nullopt;
}

} // namespace PosixFile
