#pragma once

#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <functional>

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

// Removes `text` from the very end when the buffer ends with it, in one change that cannot be
// undone (an undo would bring back text that was taken out for being wrong). False, and nothing
// changed, when it does not end with it.
bool removeTextAtEnd(QTextDocument& buffer, const QString& text);

// The most text replaceText puts into the buffer in one change: a document takes a few
// microseconds a line to take in and lay out, so a change of this length (some 2,700 scan lines)
// keeps a window from handling its events for about ten milliseconds.
constexpr qsizetype replacementPartLength = 128 * 1024;

// Replaces the whole text with `text` ("\n", "\r" and "\r\n" break lines). A text of up to
// replacementPartLength characters does it in one change of the document: one contentsChange. A
// longer one goes in ahead of the old text in parts of whole lines, one change each, with
// betweenChanges (when given) called after each, where a window can handle its events; its last
// part and the removal of the old text are the last change. So whoever follows the changes never
// sees the old lines go before the new ones are all in; but a stop between them leaves old and new
// lines together, so whoever keeps them must keep them as one (the count's journal does: an
// import's changes restore all together or not at all). The replacement cannot be undone, as
// appendText.
void replaceText(QTextDocument& buffer, const QString& text,
                 const std::function<void()>& betweenChanges = {});

// The buffer's end as it is now, marked so that the mark stays in front of text added at the end
// and moves with changes before it.
QTextCursor markEnd(QTextDocument& buffer);
// Removes everything from the mark to the end, in one change.
void removeFromMark(const QTextCursor& mark);

// The text that adds each line as a new last line: after a line break when the last line is
// unfinished, and each line ended by one, so that what arrives next starts a line of its own.
// Empty for no lines.
QString textAddingLines(const QTextDocument& buffer, const QStringList& lines);

} // namespace ScanBuffer
