#pragma once

#include <QString>

#include <functional>

class QPlainTextEdit;

// Adds `text` at the very end of the edit's text, as it is: "\n", "\r" and "\r\n" become line
// breaks. A cursor at the end, with nothing selected, stays at the end, after the new text: what
// the operator types next follows the received lines rather than cutting into the first of them.
// A cursor or selection elsewhere stays where it is. The view keeps following the end when it
// showed the end before. The added text
// cannot be undone: an undo must never take away scanned lines the operator did not type, so the
// undo history ends here. The cost does not grow with the length of the text already there.
void appendToEnd(QPlainTextEdit& edit, const QString& text);

// Replaces the edit's whole text as ScanBuffer::replaceText does, calling betweenChanges between
// the changes of a long text. The new text shows from its start, with the cursor there, as when
// a memo's text is set.
void replaceAllText(QPlainTextEdit& edit, const QString& text,
                    const std::function<void()>& betweenChanges);
