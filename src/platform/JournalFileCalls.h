#pragma once

// The file system calls under the count's journal (JournalFile). The program makes them as they
// are; a test derives from this class to fail any one of them with a system error, as a failing
// disk, a full one or a folder whose rights changed would, and counts them.
class JournalFileCalls
{
public:
    enum class Call
    {
        Open,
        Write,
        DataSync,
        Rename,
        Link,
        Remove,
        OpenFolder,
        SyncFolder,
        Close,
    };

    virtual ~JournalFileCalls() = default;
    // Asked before each call: the system error number (errno) the call fails with instead of
    // being made, 0 to make it.
    virtual int failureOf(Call call)
    {
        static_cast<void>(call);
        return 0;
    }

    // The calls as the system makes them.
    static JournalFileCalls& system()
    {
        static JournalFileCalls calls;
        return calls;
    }
};
