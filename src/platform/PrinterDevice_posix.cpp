#include "platform/PrinterDevice.h"

#include "platform/PosixFile.h"
#include "platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

using PosixFile::systemReason;

// Output post-processing of a terminal line (ONLCR above all) would change the report's bytes.
bool passBytesUnchanged(int descriptor)
{
    termios settings{};
    if (::tcgetattr(descriptor, &settings) != 0)
        return false;
    if ((settings.c_oflag & OPOST) == 0)
        return true;
    settings.c_oflag &= ~tcflag_t(OPOST);
    return ::tcsetattr(descriptor, TCSANOW, &settings) == 0;
}

bool writeBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

QByteArray reportBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += toWindows1252(line) + "\r\n";
    return bytes;
}

} // namespace

bool isOnDeviceFileSystem(const QString& resolvedFolder)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(resolvedFolder).constData(), &status) != 0)
        return false;
    // A mountinfo line: "id parent major:minor root mount-point options ... - type source ...".
    const QByteArray device =
        QByteArray::number(major(status.st_dev)) + ':' + QByteArray::number(minor(status.st_dev));
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() > 2 && fields.at(2) == device && separator > 0 &&
            fields.value(separator + 1) == "devtmpfs")
            return true;
    }
    return false;
}

PrinterDevice::~PrinterDevice()
{
    discard();
}

void PrinterDevice::open()
{
    close();
    if (m_path.isEmpty())
        throw FileError(
            QStringLiteral("No printer device is set: the POS setting \"Printer Port\" is empty"));
    const int descriptor = openOrCreate();
    if (descriptor < 0)
        throw failure(QStringLiteral("Cannot open printer device"), systemReason(errno));
    m_descriptor = descriptor;
    m_isFile = false;
    try {
        prepareOpenedDevice();
    } catch (...) {
        discard();
        throw;
    }
}

int PrinterDevice::openOrCreate() const
{
    // Without O_NONBLOCK a serial port without carrier, or a named pipe without a reader, would
    // keep the program waiting in open() for good.
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK;
    const QByteArray name = QFile::encodeName(m_path);
    const int descriptor = PosixFile::open(name, flags);
    if (descriptor >= 0 || errno != ENOENT || !mayCreate())
        return descriptor;
    // O_EXCL, so that a link to a missing name is never followed to create its target.
    const int created = PosixFile::open(name, flags | O_CREAT | O_EXCL);
    if (created < 0 && errno == EEXIST) // made meanwhile, or a link whose target is missing
        return PosixFile::open(name, flags);
    return created;
}

// Keeps errno as the failed open left it, for the message.
bool PrinterDevice::mayCreate() const
{
    const int openError = errno;
    const QString folder = QFileInfo(QFileInfo(m_path).absolutePath()).canonicalFilePath();
    const bool allowed = !folder.isEmpty() && !m_isDeviceFolder(folder);
    errno = openError;
    return allowed;
}

void PrinterDevice::prepareOpenedDevice()
{
    const QString action = QStringLiteral("Cannot open printer device");
    struct stat status
    {
    };
    if (::fstat(m_descriptor, &status) != 0)
        throw failure(action, systemReason(errno));
    m_isFile = S_ISREG(status.st_mode);
    if (!m_isFile && !S_ISCHR(status.st_mode))
        throw failure(action, QStringLiteral("It is neither a file nor a character device"));
    if (!m_isFile && ::isatty(m_descriptor) && !passBytesUnchanged(m_descriptor))
        throw failure(action, systemReason(errno));
    if (!writeBlocking(m_descriptor))
        throw failure(action, systemReason(errno));
}

void PrinterDevice::writeLines(const QStringList& lines)
{
    writeBytes(reportBytes(lines));
}

void PrinterDevice::writeBytes(const QByteArray& bytes)
{
    const QString action = QStringLiteral("Unable to write to printer device");
    if (!isOpen())
        throw failure(action, QStringLiteral("Device not open"));
    const qsizetype written = PosixFile::writeAll(m_descriptor, bytes);
    if (written < bytes.size())
        throw failure(action, errno != 0 ? systemReason(errno)
                                         : QStringLiteral("The device took only %1 of %2 bytes")
                                               .arg(written)
                                               .arg(bytes.size()));
}

void PrinterDevice::close()
{
    if (!isOpen())
        return;
    const bool ended = !m_isFile || endFileWhereWritingStopped();
    const int endError = errno;
    const auto closeFailure = PosixFile::close(std::exchange(m_descriptor, -1));
    if (!ended)
        throw failure(QStringLiteral("Unable to write to printer device"), systemReason(endError));
    if (closeFailure)
        throw failure(QStringLiteral("Unable to close printer device"), *closeFailure);
}

// A file keeps only this report, or as much of it as was written. It is cut where the writing
// stopped rather than emptied when opened: ext4 flushes a file that was emptied and written again
// to disk when it is closed, which costs many times the report itself.
bool PrinterDevice::endFileWhereWritingStopped()
{
    const off_t written = ::lseek(m_descriptor, 0, SEEK_CUR);
    return written >= 0 && ::ftruncate(m_descriptor, written) == 0;
}

void PrinterDevice::discard()
{
    if (!isOpen())
        return;
    if (m_isFile)
        endFileWhereWritingStopped();
    ::close(std::exchange(m_descriptor, -1));
}

FileError PrinterDevice::failure(const QString& action, const QString& reason) const
{
    return FileError(QStringLiteral("%1 \"%2\". %3").arg(action, m_path, reason));
}

void printReport(const QString& printerDevice, const QStringList& lines)
{
    PrinterDevice printer(printerDevice);
    printer.open();
    printer.writeLines(lines);
    printer.close();
}
