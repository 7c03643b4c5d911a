#pragma once

#include "platform/Errors.h"
#include "platform/Windows1252.h"

#include <QByteArray>
#include <QString>

// A plain text log or device written in the ANSI code page (Windows-1252) with CR LF line ends.
// It is only ever appended to, never shortened, and every failure to open, write or close throws
// FileError naming the path and the system's reason. Owns one open file; use it from one thread.
class AnsiTextFile
{
public:
    explicit AnsiTextFile(const QString& path);
    ~AnsiTextFile();
    AnsiTextFile(const AnsiTextFile&) = delete;
    AnsiTextFile& operator=(const AnsiTextFile&) = delete;

    // Creates the file when missing with the user's default permissions (0666 less the umask).
    // Closes the file first if it is already open.
    void openForAppend();
    void writeLine(const QString& line);
    void write(const QString& text);
    // Does nothing when the file is not open.
    void close();

    bool isOpen() const { return m_descriptor >= 0; }
    const QString& path() const { return m_path; }

private:
    void writeBytes(const QByteArray& bytes);
    FileError failure(const QString& action, const QString& reason) const;

    QString m_path;
    int m_descriptor = -1;
};
