#pragma once

#include <QString>

class QTextDocument;

// The scan buffer's lines as the validation pass sees them: each block of
// the document is a line, and a final empty line after the last line break
// does not count.
namespace ScanBuffer {

int lineCount(const QTextDocument& buffer);
QString line(const QTextDocument& buffer, int index);

// Removes the first `count` lines, of which the last was examined with
// `lastLineLength` characters. Text that arrived behind them stays, also
// characters appended to the last examined line after it was read.
void removeExaminedLines(QTextDocument& buffer, int count, int lastLineLength);

} // namespace ScanBuffer
