#include "platform/AnsiTextFile.h"

#include "platform/PosixFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

using PosixFile::systemReason;

AnsiTextFile::AnsiTextFile(const QString& path) : m_path(path) {}

AnsiTextFile::~AnsiTextFile()
{
    if (isOpen())
        ::close(m_descriptor);
}

void AnsiTextFile::openForAppend()
{
    close();
    const int descriptor =
        PosixFile::open(QFile::encodeName(m_path), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY);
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
    if (const auto reason = PosixFile::close(std::exchange(m_descriptor, -1)))
        throw failure(QStringLiteral("Unable to close"), *reason);
}

void AnsiTextFile::writeBytes(const QByteArray& bytes)
{
    const QString action = QStringLiteral("Unable to write to");
    if (!isOpen())
        throw failure(action, QStringLiteral("File not open"));
    // A write may take only part of the bytes (a full disk, a file size limit, a device); the
    // rest is offered again so that the call that cannot go on reports the reason.
    if (PosixFile::writeAll(m_descriptor, bytes) < bytes.size())
        throw failure(action,
                      errno != 0 ? systemReason(errno) : QStringLiteral("Nothing was written"));
}

FileError AnsiTextFile::failure(const QString& action, const QString& reason) const
{
    return FileError(QStringLiteral("%1 \"%2\". %3").arg(action, m_path, reason));
}
