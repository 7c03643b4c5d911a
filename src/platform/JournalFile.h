#pragma once

#include "Errors.h"
#include "JournalFileCalls.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Another process holds the lock of a file this one needs for itself.
class FileLocked : public FileError
{
    using FileError::FileError;
};

// An append-only file whose appends survive a killed process as soon as they return, and a power
// cut once synced; with a lock beside it (path + ".lock") that keeps a second process off it for
// as long as this object lives. Raises FileError naming the file and the system's reason: a
// rename, a removal or a copy kept aside counts as done only once its folder is synced too. Its
// file system calls go through `calls`. Use it from one thread.
class JournalFile
{
public:
    // Makes the folder when needed and takes the lock; raises FileLocked when another process
    // holds it.
    explicit JournalFile(const QString& path, JournalFileCalls& calls = JournalFileCalls::system());
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    const QString& path() const { return m_path; }
    // The file's bytes, nothing when there is no file.
    std::optional<QByteArray> readExisting() const;
    // The file becomes these bytes, all or nothing: written aside, synced, renamed over it (what
    // was written aside goes again when that fails). Later appends go to the new file.
    void replace(QByteArrayView bytes);
    void append(QByteArrayView bytes);
    void sync();
    // Closes the file; appends that the close reports as lost raise. The lock stays held.
    void close();
    // Deletes the file, whatever its close reports; the lock stays held.
    void remove();
    // Closes the file, whatever its close reports, and renames it to <path>.<kind>-YYYYMMDD-HHMMSS
    // (local time, a number added when that name is taken), so that what it holds is kept and a new
    // file can start at the path. Returns the new name. A rename needs no space, so it works on a
    // full disk.
    QString setAside(const QString& kind);
    // Gives the file that same second name as well, and leaves it at the path until the next
    // replace() puts another there: a stop at any moment leaves what it holds at the path, or
    // both the copy and the replacement. Returns the copy's name.
    QString keepCopyAside(const QString& kind);
    // Whether the file this object writes is no longer the one at the path: deleted, or replaced
    // by another file or a folder. False while no file is open.
    bool isMissingOrReplaced() const;
    qint64 size() const { return m_size; }

private:
    [[noreturn]] void fail(const QString& action, int errorNumber) const;
    // True when the test's calls fail this call: errno then holds their error.
    bool failedByCalls(JournalFileCalls::Call call) const;
    int openFile(const QString& path, int flags) const;
    // How many bytes were written; when fewer than all, errno says why.
    qsizetype writeBytes(int descriptor, QByteArrayView bytes) const;
    int renameFile(const QString& from, const QString& to) const;
    int linkFile(const QString& existing, const QString& newName) const;
    int removeFile(const QString& path) const;
    int dataSync(int descriptor) const;
    void syncFolder() const;
    // The system's reason when closing failed; the descriptor is gone either way.
    std::optional<QString> closeDescriptor(int descriptor) const;
    void letGoOfFile();
    QString asideName(const QString& kind) const;

    JournalFileCalls& m_calls;
    QString m_path;
    int m_lock = -1;
    int m_file = -1;
    qint64 m_size = 0;
};
