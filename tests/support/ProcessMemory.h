#pragma once

#include <QByteArray>
#include <QFile>

// The resident memory of this process as the kernel counts it, in bytes.
namespace ProcessMemory {

// A "Vm..." field of /proc/self/status; -1 when it cannot be read.
inline qint64 statusField(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

inline qint64 resident()
{
    return statusField("VmRSS");
}

// The largest resident size since the process started or since resetPeak().
inline qint64 peakResident()
{
    return statusField("VmHWM");
}

// Starts the peak afresh from the current resident size. False where the kernel refuses.
inline bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace ProcessMemory
