/*
 * Keeps the journal through two raw descriptors: the lock, held from constructor to destructor,
 * and the file itself. Only replace() opens the file for writing, so it must come before the first
 * append() and again after close(), remove() or setAside(). The private wrappers ask m_calls first
 * and, like the system calls they stand for, leave the reason in errno. The public methods turn
 * that reason into a FileError, so errno has to be read or saved before another call can change
 * it.
 */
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

using Call = JournalFileCalls::Call;

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// fdatasync also writes the file's new size, without which appended bytes could not be found after
// a power cut.
int syncRetried(int descriptor)
{
    int result = 0;
    do {
        result = ::fdatasync(descriptor);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

JournalFile::JournalFile(const QString& path, JournalFileCalls& calls)
    : m_calls(calls), m_path(path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    m_lock = openFile(path + QStringLiteral(".lock"), O_RDWR | O_CREAT);
    if (m_lock < 0)
        fail(QStringLiteral("lock"), errno);
    // LOCK_NB refuses at once instead of waiting. The lock belongs to this open descriptor, so a
    // second JournalFile on the same path is refused even within one process. The system drops it
    // when the process dies; a ".lock" file left behind locks nothing by itself.
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        // Closed by hand, because the destructor does not run for an object whose constructor
        // throws.
        PosixFile::close(m_lock);
        if (reason == EWOULDBLOCK)
            throw FileLocked(QStringLiteral("\"%1\" is in use by another program").arg(path));
        fail(QStringLiteral("lock"), reason);
    }
}

// Whatever a close reports here, nothing more is written, and the count was synced before.
JournalFile::~JournalFile()
{
    if (m_file >= 0)
        PosixFile::close(m_file);
    // The lock goes last, so that another process gets in only after the journal is closed.
    PosixFile::close(m_lock);
}

std::optional<QByteArray> JournalFile::readExisting() const
{
    // Reads through a handle of its own, so it works before any replace() and leaves m_file alone.
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read \"%1\". %2").arg(m_path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error; this test keeps a partly read journal from
    // passing for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read \"%1\". %2").arg(m_path, file.errorString()));
    return bytes;
}

void JournalFile::replace(QByteArrayView bytes)
{
    const QString aside = m_path + QStringLiteral(".new");
    // O_TRUNC clears what an interrupted replace() left under this name. O_APPEND matters later,
    // when append() goes on writing through this same descriptor.
    const int descriptor = openFile(aside, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND);
    if (descriptor < 0)
        fail(QStringLiteral("write"), errno);
    // Takes the reason as a value, since closing and removing may change errno. It never returns,
    // because fail() throws.
    const auto dropAside = [&](int reason) {
        closeDescriptor(descriptor);
        removeFile(aside);
        fail(QStringLiteral("write"), reason);
    };
    // The bytes must be on disk before the rename; otherwise a power cut could leave the path
    // naming a file without its contents.
    if (writeBytes(descriptor, bytes) != bytes.size() || dataSync(descriptor) != 0)
        dropAside(errno);
    if (renameFile(aside, m_path) != 0)
        dropAside(errno);
    // The descriptor follows the file through the rename, so it now writes to the one at m_path.
    // The members are set before the folder is synced: if that raises, the object already works on
    // the new file.
    letGoOfFile();
    m_file = descriptor;
    m_size = bytes.size();
    syncFolder();
}

void JournalFile::append(QByteArrayView bytes)
{
    if (m_file < 0)
        throw FileError(QStringLiteral("\"%1\" is not open").arg(m_path));
    const qsizetype written = writeBytes(m_file, bytes);
    // Counts a partial write too, so that the size matches the file: 40 of 60 bytes added to 100
    // make 140, and then the error is raised.
    m_size += written;
    if (written != bytes.size())
        fail(QStringLiteral("write"), errno);
}

void JournalFile::sync()
{
    // Does nothing when no file is open.
    if (m_file >= 0 && dataSync(m_file) != 0)
        fail(QStringLiteral("write"), errno);
}

void JournalFile::remove()
{
    letGoOfFile();
    // A file that is already gone counts as removed, and the folder is synced all the same.
    if (removeFile(m_path) != 0 && errno != ENOENT)
        fail(QStringLiteral("remove"), errno);
    syncFolder();
}

QString JournalFile::setAside(const QString& kind)
{
    // The file is let go before the rename, so even when that fails, append() raises until the
    // next replace().
    letGoOfFile();
    const QString aside = asideName(kind);
    if (renameFile(m_path, aside) != 0)
        fail(QStringLiteral("set aside"), errno);
    syncFolder();
    return aside;
}

QString JournalFile::keepCopyAside(const QString& kind)
{
    const QString aside = asideName(kind);
    // A hard link gives the same file a second name and copies no data. Until replace() puts
    // another file at the path, appends therefore show under both names. link() refuses a name
    // that exists, so it overwrites nothing.
    if (linkFile(m_path, aside) != 0)
        fail(QStringLiteral("keep a copy of"), errno);
    syncFolder();
    return aside;
}

QString JournalFile::asideName(const QString& kind) const
{
    const QString stamped =
        m_path + u'.' + kind + u'-' +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stamped;
    // rename() would silently replace an earlier file of that name, hence the search for a free
    // one: "<stamp>", then "<stamp>-2", "<stamp>-3".
    for (int number = 2; QFileInfo::exists(aside); ++number)
        aside = stamped + u'-' + QString::number(number);
    return aside;
}

bool JournalFile::isMissingOrReplaced() const
{
    if (m_file < 0)
        return false;
    struct stat written = {};
    struct stat named = {};
    // A link count of 0 means that the open file has no name left anywhere.
    if (::fstat(m_file, &written) != 0 || written.st_nlink == 0)
        return true;
    if (::stat(nativePath(m_path).constData(), &named) != 0)
        return true;
    // Device and inode number together identify a file, so a different file under the same name is
    // noticed.
    return written.st_dev != named.st_dev || written.st_ino != named.st_ino;
}

void JournalFile::fail(const QString& action, int errorNumber) const
{
    throw FileError(QStringLiteral("Cannot %1 \"%2\". %3")
                        .arg(action, m_path, PosixFile::systemReason(errorNumber)));
}

bool JournalFile::failedByCalls(Call call) const
{
    // errno is touched only for a failure, so a call that is really made reports its own.
    const int failure = m_calls.failureOf(call);
    if (failure != 0)
        errno = failure;
    return failure != 0;
}

int JournalFile::openFile(const QString& path, int flags) const
{
    return failedByCalls(Call::Open) ? -1 : PosixFile::open(nativePath(path), flags);
}

qsizetype JournalFile::writeBytes(int descriptor, QByteArrayView bytes) const
{
    if (failedByCalls(Call::Write))
        return 0;
    const qsizetype written = PosixFile::writeAll(descriptor, bytes);
    // A file that simply took nothing more is as full as a disk.
    if (written < bytes.size() && errno == 0)
        errno = ENOSPC;
    return written;
}

int JournalFile::renameFile(const QString& from, const QString& to) const
{
    return failedByCalls(Call::Rename)
               ? -1
               : ::rename(nativePath(from).constData(), nativePath(to).constData());
}

int JournalFile::linkFile(const QString& existing, const QString& newName) const
{
    return failedByCalls(Call::Link)
               ? -1
               : ::link(nativePath(existing).constData(), nativePath(newName).constData());
}

int JournalFile::removeFile(const QString& path) const
{
    return failedByCalls(Call::Remove) ? -1 : ::unlink(nativePath(path).constData());
}

int JournalFile::dataSync(int descriptor) const
{
    return failedByCalls(Call::DataSync) ? -1 : syncRetried(descriptor);
}

// A renamed or removed file is only where it should be after a power cut once its folder is.
void JournalFile::syncFolder() const
{
    const int folder =
        failedByCalls(Call::OpenFolder)
            ? -1
            : PosixFile::open(nativePath(QFileInfo(m_path).absolutePath()), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        fail(QStringLiteral("sync the folder of"), errno);
    const bool synced = !failedByCalls(Call::SyncFolder) && ::fsync(folder) == 0;
    // Saved before the close below can change errno; it means something only when the sync failed.
    const int reason = errno;
    // Opened only to be synced: how its close ends changes nothing.
    PosixFile::close(folder);
    if (!synced)
        fail(QStringLiteral("sync the folder of"), reason);
}

std::optional<QString> JournalFile::closeDescriptor(int descriptor) const
{
    const bool failed = failedByCalls(Call::Close);
    const int reason = errno;
    // The descriptor is really closed even when m_calls fails the call, so none leaks. The error
    // from m_calls then takes precedence.
    const std::optional<QString> closing = PosixFile::close(descriptor);
    return failed ? PosixFile::systemReason(reason) : closing;
}

// The file is no longer the journal (replaced, removed, or kept only for support): how its close
// ends does not matter.
void JournalFile::letGoOfFile()
{
    // The member becomes -1 before the close, because the system may give the old number to the
    // next file opened.
    if (m_file >= 0)
        PosixFile::close(std::exchange(m_file, -1));
}

// Appends that a close reports as lost (a deferred write error) are lost from the journal.
void JournalFile::close()
{
    if (m_file < 0)
        return;
    // m_file is already -1 when this raises, so a second close() does nothing and append() reports
    // the file as not open.
    if (const std::optional<QString> closing = closeDescriptor(std::exchange(m_file, -1)))
        throw FileError(QStringLiteral("Cannot close \"%1\". %2").arg(m_path, *closing));
}
