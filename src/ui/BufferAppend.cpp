/*
 * Changes an edit's text through ScanBuffer and settles the cursor afterwards. appendToEnd notes
 * cursor and scroll position before the insertion, which can shift both, then restores the cursor
 * first and the scroll bar last.
 */
#include "ui/BufferAppend.h"

#include "scan/ScanBuffer.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Both ends of a selection; they are equal when nothing is selected.
struct CursorPlace
{
    int anchor = 0;
    int position = 0;
};

CursorPlace placeOf(const QTextCursor& cursor)
{
    return {cursor.anchor(), cursor.position()};
}

bool standsAtTheEnd(const QTextCursor& cursor)
{
    // A selection that reaches the end does not count, as moving its cursor would drop it.
    return !cursor.hasSelection() && cursor.atEnd();
}

void moveCursorToTheEnd(QPlainTextEdit& edit)
{
    QTextCursor cursor = edit.textCursor();
    cursor.movePosition(QTextCursor::End);
    edit.setTextCursor(cursor);
}

// A cursor at the insertion point would move along with the text; put it back.
void restoreCursor(QPlainTextEdit& edit, const CursorPlace& place)
{
    QTextCursor cursor = edit.textCursor();
    if (cursor.anchor() == place.anchor && cursor.position() == place.position)
        return;
    // The first call moves both ends, the second only the position. This keeps the direction of a
    // selection: anchor 8 with position 3 still runs backwards.
    cursor.setPosition(place.anchor);
    cursor.setPosition(place.position, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
}

} // namespace

void appendToEnd(QPlainTextEdit& edit, const QString& text)
{
    if (text.isEmpty())
        return;
    QScrollBar& scrollBar = *edit.verticalScrollBar();
    // Compared before the insertion, since new lines raise the maximum.
    const bool followingTheEnd = scrollBar.value() == scrollBar.maximum();
    const int shownFrom = scrollBar.value();
    const CursorPlace operatorCursor = placeOf(edit.textCursor());
    const bool cursorAtTheEnd = standsAtTheEnd(edit.textCursor());

    ScanBuffer::appendText(*edit.document(), text);

    if (cursorAtTheEnd)
        moveCursorToTheEnd(edit);
    else
        restoreCursor(edit, operatorCursor);
    // A cursor moved to the end brings the end into view; the view stays where the operator had it.
    scrollBar.setValue(followingTheEnd ? scrollBar.maximum() : shownFrom);
}

void replaceAllText(QPlainTextEdit& edit, const QString& text,
                    const std::function<void()>& betweenChanges)
{
    ScanBuffer::replaceText(*edit.document(), text, betweenChanges);
    moveCursorToTheEnd(edit);
}
