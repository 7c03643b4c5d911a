#pragma once

#include "platform/Errors.h"

#include <QDateTime>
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
};

// The current time in milliseconds since the epoch.
using ClockFunction = std::function<qint64()>;

// Reads a scan file and converts it.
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
                          const ClockFunction& now = &QDateTime::currentMSecsSinceEpoch);

// A short-layout line (location 1-3, barcode 4-15, quantity 16-20) in the scan line layout:
// location, two blanks, barcode, two blanks, the quantity in five characters, ".00 " and the
// stamp. The quantity field loses blanks and control characters at both ends and is read as a
// scan line's quantity. Throws ConversionError "'<field>' is not a valid integer value" for a
// field that is not a whole number or does not fit five characters (-9999 to 99999).
QString convertShortLine(const QString& line, const QString& stamp);

// A quantity in the five characters of a scan line's quantity field: five digits with leading
// zeros, or a minus sign and four ("-0012"); nothing when it does not fit.
std::optional<QString> fiveCharacterQuantity(qint32 quantity);
