#pragma once

#include <QString>

#include <functional>

class QPlainTextEdit;

// Adds `text` at the very end of the edit's text, as it is: "\n", "\r" and "\r\n" become line
// breaks. The operator's cursor and selection stay where they are, also when the cursor stands
// at the end; the view keeps following the end when it showed the end before. The added text
// cannot be undone: an undo must never take away scanned lines the operator did not type, so the
// undo history ends here. The cost does not grow with the length of the text already there.
void appendToEnd(QPlainTextEdit& edit, const QString& text);

// Replaces the edit's whole text as ScanBuffer::replaceText does, calling betweenChanges between
// the changes of a long text. The new text shows from its start, with the cursor there, as when
// a memo's text is set.
void replaceAllText(QPlainTextEdit& edit, const QString& text,
                    const std::function<void()>& betweenChanges);
