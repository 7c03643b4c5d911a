#include "platform/AnsiTextFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::generic_category().message(errorNumber));
}

int openForAppending(const QByteArray& nativePath)
{
    // 0666 lets the umask decide, as for any file the user creates.
    constexpr mode_t everyoneMayReadAndWrite = 0666;
    int descriptor = -1;
    do {
        descriptor =
            ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY,
                   everyoneMayReadAndWrite);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

} // namespace

AnsiTextFile::AnsiTextFile(const QString& path) : m_path(path) {}

AnsiTextFile::~AnsiTextFile()
{
    if (isOpen())
        ::close(m_descriptor);
}

void AnsiTextFile::openForAppend()
{
    close();
    const int descriptor = openForAppending(QFile::encodeName(m_path));
    if (descriptor < 0)
        throw failure(QStringLiteral("Cannot open file"), systemReason(errno));
    m_descriptor = descriptor;
}

void AnsiTextFile::writeLine(const QString& line)
{
    writeBytes(toWindows1252(line) + "\r\n");
}

void AnsiTextFile::write(const QString& text)
{
    writeBytes(toWindows1252(text));
}

void AnsiTextFile::close()
{
    if (!isOpen())
        return;
    // On Linux the descriptor is gone even when close() reports EINTR, so it is never retried.
    const int descriptor = std::exchange(m_descriptor, -1);
    if (::close(descriptor) != 0 && errno != EINTR)
        throw failure(QStringLiteral("Unable to close"), systemReason(errno));
}

void AnsiTextFile::writeBytes(const QByteArray& bytes)
{
    const QString action = QStringLiteral("Unable to write to");
    if (!isOpen())
        throw failure(action, QStringLiteral("File not open"));
    // A write may take only part of the bytes (a full disk, a file size limit, a device); the
    // rest is offered again so that the call that cannot go on reports the reason.
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_descriptor, next, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw failure(action, systemReason(errno));
        if (written == 0)
            throw failure(action, QStringLiteral("Nothing was written"));
        next += written;
        left -= written;
    }
}

FileError AnsiTextFile::failure(const QString& action, const QString& reason) const
{
    return FileError(QStringLiteral("%1 \"%2\". %3").arg(action, m_path, reason));
}
