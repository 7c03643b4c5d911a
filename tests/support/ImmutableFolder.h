#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

// While it exists, nothing can be created, renamed or removed in the folder, even by root, as
// after a change of rights or a file system that turned read-only: its immutable attribute is set
// (chattr +i). Files already in it can still be written.
class ImmutableFolder
{
public:
    // Nothing when the attribute cannot be set: the process lacks the right, or the file system
    // has no such attribute.
    static std::unique_ptr<ImmutableFolder> make(const QString& path)
    {
        const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        if (folder < 0)
            return nullptr;
        int flags = 0;
        if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0 ||
            !setFlags(folder, flags | FS_IMMUTABLE_FL)) {
            ::close(folder);
            return nullptr;
        }
        return std::unique_ptr<ImmutableFolder>(new ImmutableFolder(folder, flags));
    }
    ~ImmutableFolder()
    {
        setFlags(m_folder, m_formerFlags);
        ::close(m_folder);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

private:
    ImmutableFolder(int folder, int formerFlags) : m_folder(folder), m_formerFlags(formerFlags) {}
    static bool setFlags(int folder, int flags)
    {
        return ::ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int m_folder;
    int m_formerFlags;
};
