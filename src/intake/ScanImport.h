#pragma once

#include "platform/Errors.h"
#include "platform/OperatorMessage.h"
#include "platform/TextFileLines.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What importing a scan file does to the scan buffer. The window applies it: replace the whole
// text, or add the lines at the end, each as a new last line; then show `failure` if there is one.
struct ScanImport
{
    enum class Change
    {
        None,        // the file holds no line
        ReplaceText, // long layout
        AppendLines  // short layout
    };

    Change change = Change::None;
    QString replacementText;   // ReplaceText: the file's lines, each ended by CR LF
    QStringList linesToAppend; // AppendLines: the converted lines, in file order
    QString failure;           // the message of a line that stopped the import; empty if none

    bool operator==(const ScanImport&) const = default;
};

// The current time in milliseconds since the epoch.
using ClockFunction = std::function<qint64()>;

// A scan file read and converted a block at a time, so that a large file never has to be in
// memory at once and the window can handle events between blocks. It follows the rules of
// importScanFile() below; a block ends after a whole line, so no line is ever cut in two. Owns
// the open file; use it from one thread.
class ScanFileImport
{
public:
    enum class Layout
    {
        Undecided, // no line read yet
        Long,
        Short
    };
    static constexpr qsizetype defaultBlockBytes = 4 * 1024;

    // Opens the file. Throws FileError "Cannot open file "<path>". <reason>".
    explicit ScanFileImport(const QString& path,
                            ClockFunction now = &QDateTime::currentMSecsSinceEpoch,
                            qsizetype blockBytes = defaultBlockBytes);

    // The lines of the next block of the file: in the long layout the file's own lines, in the
    // short layout its non-empty lines converted. Empty while a line longer than a block is read.
    // A line that does not convert ends the import: the lines before it come back, and failure()
    // then holds its message. Throws FileError "Cannot open file ..." when reading fails.
    QStringList nextLines();
    bool atEnd() const;
    // The file's size in bytes, as the system gives it (0 for a file that does not tell).
    qint64 sizeBytes() const { return m_file.size(); }

    Layout layout() const { return m_layout; }
    const QString& failure() const { return m_failure; }
    // The failure as the operator is told it: its message, and below it the file's line that
    // failed (its number and text), how many lines were added before it and that the rest of the
    // file was not. Nothing when no line failed.
    std::optional<OperatorMessage> failureMessage() const;

private:
    QStringList readLines();
    QStringList convertLines(const QStringList& lines);
    QString stamp();

    QString m_path;
    QFile m_file;
    ClockFunction m_now;
    qsizetype m_blockBytes;
    QByteArray m_unfinished; // bytes after the last whole line read
    bool m_atFileStart = true;
    bool m_endOfFile = false;
    TextEncoding m_encoding = TextEncoding::Windows1252;
    Layout m_layout = Layout::Undecided;
    QString m_failure;
    // Short layout: the file's lines read so far (empty ones too, as an editor numbers them), the
    // lines converted, and the line that failed.
    qint64 m_fileLinesRead = 0;
    qint64 m_linesConverted = 0;
    QString m_failedLine;
    qint64 m_stampSecond = -1;
    QString m_stampText;
};

// Where an import puts the scan buffer's new text: the buffer itself, or a ScanImport.
struct ScanImportSink
{
    // The long layout, once the file's first line has shown it: whether the file's text may
    // replace the text there. No ends the import with nothing changed.
    std::function<bool()> mayReplaceText;
    // The long layout's text, each line ended by CR LF, once the whole file has been read.
    std::function<void(const QString& text)> replaceText;
    // The short layout: lines to add at the end, each as a new last line.
    std::function<void(const QStringList& lines)> appendLines;
    // Reading failed part-way through a short-layout file: the lines added so far go again.
    std::function<void()> removeAppendedLines;
};

// The import: the file a block at a time into the sink, calling afterBlock (when given) after
// each block, where a window handles events when it is time. Short-layout lines reach the sink
// block by block; a long-layout text is gathered aside and reaches it whole. So a file that fails
// to read part-way leaves the sink as it was, in either layout. Returns the message of the line
// that stopped the import (the lines before it are in the sink), empty when none did. Throws
// FileError "Cannot open file ..." when reading fails.
QString importIntoSink(ScanFileImport& file, const ScanImportSink& sink,
                       const std::function<void()>& afterBlock = {});

// Reads a whole scan file and converts it, through importIntoSink reading blocks of blockBytes.
//
// The file is read as lines: a byte order mark selects UTF-8, UTF-16LE or UTF-16BE, other files
// are Windows-1252; CR LF, a lone LF and a lone CR each end a line, a line break at the very end
// adds no line; NUL characters are dropped, as the scan buffer holds none. The first line
// decides the layout: longer than 45 characters, the long layout (the text replaces the
// buffer's, unexamined); else the short layout, whose non-empty lines are converted by
// convertShortLine(), each stamped with the local date and time that `now` gives when the line
// is converted. A line that fails stops the conversion; the lines before it are kept in
// linesToAppend.
//
// Throws FileError "Cannot open file "<path>". <reason>" when the file cannot be read.
ScanImport importScanFile(const QString& path,
                          const ClockFunction& now = &QDateTime::currentMSecsSinceEpoch,
                          qsizetype blockBytes = ScanFileImport::defaultBlockBytes,
                          const std::function<void()>& afterBlock = {});

// A short-layout line (location 1-3, barcode 4-15, quantity 16-20) in the scan line layout:
// location, two blanks, barcode, two blanks, the quantity in five characters, ".00 " and the
// stamp. The quantity field loses blanks and control characters at both ends and is read as a
// scan line's quantity. Throws ConversionError "'<field>' is not a valid integer value" for a
// field that is not a whole number or does not fit five characters (-9999 to 99999).
QString convertShortLine(const QString& line, const QString& stamp);

// A quantity in the five characters of a scan line's quantity field: five digits with leading
// zeros, or a minus sign and four ("-0012"); nothing when it does not fit.
std::optional<QString> fiveCharacterQuantity(qint32 quantity);
