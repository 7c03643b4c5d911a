#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The system calls under the program's own files and devices (logs, the printer), with the
// retries every caller needs; each caller words its own failures.
namespace PosixFile {

// The system's text for an errno value ("No space left on device").
QString systemReason(int errorNumber);

// open() with permissions 0666, so that the umask decides as for any file the user creates,
// retried when a signal interrupts it. -1 with errno set when it fails.
int open(const QByteArray& nativePath, int flags);

// Writes all bytes: what a short write left is offered again, an interrupted write retried.
// Returns how many were written; fewer than all leaves the reason in errno, 0 when the
// descriptor simply took nothing more.
qsizetype writeAll(int descriptor, QByteArrayView bytes);

// Closes the descriptor, which is gone afterwards whatever close() reports; on Linux that holds
// for EINTR too, so it is never retried. The system's reason when closing failed.
std::optional<QString> close(int descriptor);

} // namespace PosixFile
