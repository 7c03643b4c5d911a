#pragma once

#include "platform/Errors.h"

#include <QString>
#include <QStringList>

#include <functional>

// Whether a folder, given with its links resolved, lies on a device file system (devtmpfs).
// Names there are device nodes that the kernel makes when the device is plugged in.
bool isOnDeviceFileSystem(const QString& resolvedFolder);

// The POS receipt printer named by Printer_COM: a character device (a serial port, a
// pseudo-terminal, a USB line printer) or a plain file. A report opens it, writes its lines in
// Windows-1252 with CR LF, and closes it. A file (created when the name does not exist yet) is
// written from its start and cut at the end of the report, so it holds only the last report; a
// device is opened without truncation and gets every report. A missing name in a folder on a
// device file system is a printer that is not plugged in: it is never created as a file, which
// would swallow every later report and keep the device node from appearing. Every failure raises
// FileError naming the device and the system's reason. Owns one descriptor; use it from one
// thread.
class PrinterDevice
{
public:
    // Tells whether a folder (links resolved) holds device nodes rather than files.
    using DeviceFolderTest = std::function<bool(const QString& resolvedFolder)>;

    explicit PrinterDevice(const QString& path,
                           DeviceFolderTest isDeviceFolder = isOnDeviceFileSystem)
        : m_path(path), m_isDeviceFolder(std::move(isDeviceFolder))
    {
    }
    // Closes a device that is still open without raising: a report that failed part-way has
    // already raised its own error. A file then holds what the report got to.
    ~PrinterDevice();
    PrinterDevice(const PrinterDevice&) = delete;
    PrinterDevice& operator=(const PrinterDevice&) = delete;

    // Refuses an empty name and anything that is neither a file nor a character device (a
    // folder, a named pipe, a disk). A terminal line is switched to pass the bytes on unchanged,
    // so that its driver does not turn CR LF into CR CR LF.
    void open();
    // Writes all lines in one go. A write that the device cuts short is offered the rest again;
    // when the device takes nothing more, the write fails.
    void writeLines(const QStringList& lines);
    // Does nothing when the device is not open.
    void close();

    bool isOpen() const { return m_descriptor >= 0; }
    const QString& path() const { return m_path; }

private:
    int openOrCreate() const;
    bool mayCreate() const;
    void prepareOpenedDevice();
    void writeBytes(const QByteArray& bytes);
    bool endFileWhereWritingStopped();
    void discard();
    FileError failure(const QString& action, const QString& reason) const;

    QString m_path;
    DeviceFolderTest m_isDeviceFolder;
    int m_descriptor = -1;
    bool m_isFile = false;
};

// Prints one report: opens the device, writes the lines, closes it.
void printReport(const QString& printerDevice, const QStringList& lines);
