#include "platform/JournalFile.h"

#include "platform/PosixFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

int syncRetried(int descriptor)
{
    int result = 0;
    do {
        result = ::fdatasync(descriptor);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

JournalFile::JournalFile(const QString& path) : m_path(path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    m_lock = PosixFile::open(nativePath(path + QStringLiteral(".lock")), O_RDWR | O_CREAT);
    if (m_lock < 0)
        fail(QStringLiteral("lock"), errno);
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        PosixFile::close(m_lock);
        if (reason == EWOULDBLOCK)
            throw FileLocked(QStringLiteral("\"%1\" is in use by another program").arg(path));
        fail(QStringLiteral("lock"), reason);
    }
}

JournalFile::~JournalFile()
{
    closeFile();
    PosixFile::close(m_lock);
}

std::optional<QByteArray> JournalFile::readExisting() const
{
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read \"%1\". %2").arg(m_path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read \"%1\". %2").arg(m_path, file.errorString()));
    return bytes;
}

void JournalFile::replace(QByteArrayView bytes)
{
    const QString aside = m_path + QStringLiteral(".new");
    const int descriptor =
        PosixFile::open(nativePath(aside), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
    if (descriptor < 0)
        fail(QStringLiteral("write"), errno);
    if (PosixFile::writeAll(descriptor, bytes) != bytes.size() || syncRetried(descriptor) != 0) {
        const int reason = errno;
        PosixFile::close(descriptor);
        fail(QStringLiteral("write"), reason);
    }
    if (::rename(nativePath(aside).constData(), nativePath(m_path).constData()) != 0) {
        const int reason = errno;
        PosixFile::close(descriptor);
        fail(QStringLiteral("write"), reason);
    }
    closeFile();
    m_file = descriptor;
    m_size = bytes.size();
    syncFolder();
}

void JournalFile::append(QByteArrayView bytes)
{
    if (m_file < 0)
        throw FileError(QStringLiteral("\"%1\" is not open").arg(m_path));
    const qsizetype written = PosixFile::writeAll(m_file, bytes);
    m_size += written;
    if (written != bytes.size())
        fail(QStringLiteral("write"), errno ? errno : ENOSPC);
}

void JournalFile::sync()
{
    if (m_file >= 0 && syncRetried(m_file) != 0)
        fail(QStringLiteral("write"), errno);
}

void JournalFile::remove()
{
    closeFile();
    if (::unlink(nativePath(m_path).constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("remove"), errno);
    syncFolder();
}

QString JournalFile::setAside(const QString& kind)
{
    closeFile();
    const QString stamped =
        m_path + u'.' + kind + u'-' +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stamped;
    for (int number = 2; QFileInfo::exists(aside); ++number)
        aside = stamped + u'-' + QString::number(number);
    if (::rename(nativePath(m_path).constData(), nativePath(aside).constData()) != 0)
        fail(QStringLiteral("set aside"), errno);
    syncFolder();
    return aside;
}

bool JournalFile::isMissingOrReplaced() const
{
    if (m_file < 0)
        return false;
    struct stat written = {};
    struct stat named = {};
    if (::fstat(m_file, &written) != 0 || written.st_nlink == 0)
        return true;
    if (::stat(nativePath(m_path).constData(), &named) != 0)
        return true;
    return written.st_dev != named.st_dev || written.st_ino != named.st_ino;
}

void JournalFile::fail(const QString& action, int errorNumber) const
{
    throw FileError(QStringLiteral("Cannot %1 \"%2\". %3")
                        .arg(action, m_path, PosixFile::systemReason(errorNumber)));
}

// A renamed or removed file is only where it should be after a power cut once its folder is.
void JournalFile::syncFolder() const
{
    const int folder =
        PosixFile::open(nativePath(QFileInfo(m_path).absolutePath()), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return;
    ::fsync(folder);
    PosixFile::close(folder);
}

void JournalFile::closeFile()
{
    if (m_file >= 0)
        PosixFile::close(std::exchange(m_file, -1));
}
