#pragma once

#include <QString>
#include <QStringList>

class QTextDocument;

// The scan buffer's lines as the validation pass sees them: each block of
// the document is a line, and a final empty line after the last line break
// does not count.
namespace ScanBuffer {

int lineCount(const QTextDocument& buffer);
QString line(const QTextDocument& buffer, int index);
// Up to count lines from first on, as they read now.
QStringList lines(const QTextDocument& buffer, int first, int count);

// Removes the first `count` lines, of which the last was examined with
// `lastLineLength` characters. Text that arrived behind them stays, also
// characters appended to the last examined line after it was read.
void removeExaminedLines(QTextDocument& buffer, int count, int lastLineLength);

// Adds the text at the very end, as it is. The addition cannot be undone: an undo must never take
// away scanned lines the operator did not type, so the undo history ends here.
void appendText(QTextDocument& buffer, const QString& text);

// The text that adds each line as a new last line: after a line break when the last line is
// unfinished, and each line ended by one, so that what arrives next starts a line of its own.
// Empty for no lines.
QString textAddingLines(const QTextDocument& buffer, const QStringList& lines);

} // namespace ScanBuffer
