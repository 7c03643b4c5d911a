#include "ui/BufferAppend.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

struct CursorPlace
{
    int anchor = 0;
    int position = 0;
};

CursorPlace placeOf(const QTextCursor& cursor)
{
    return {cursor.anchor(), cursor.position()};
}

// A cursor at the insertion point would move along with the text; put it back.
void restoreCursor(QPlainTextEdit& edit, const CursorPlace& place)
{
    QTextCursor cursor = edit.textCursor();
    if (cursor.anchor() == place.anchor && cursor.position() == place.position)
        return;
    cursor.setPosition(place.anchor);
    cursor.setPosition(place.position, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
}

bool lastLineIsUnfinished(const QTextDocument& document)
{
    return !document.lastBlock().text().isEmpty();
}

} // namespace

void appendToEnd(QPlainTextEdit& edit, const QString& text)
{
    if (text.isEmpty())
        return;
    QScrollBar& scrollBar = *edit.verticalScrollBar();
    const bool followingTheEnd = scrollBar.value() == scrollBar.maximum();
    const CursorPlace operatorCursor = placeOf(edit.textCursor());

    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    edit.document()->clearUndoRedoStacks();

    restoreCursor(edit, operatorCursor);
    if (followingTheEnd)
        scrollBar.setValue(scrollBar.maximum());
}

void appendLinesToEnd(QPlainTextEdit& edit, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    const QString lineBreak = QStringLiteral("\n");
    const QString before = lastLineIsUnfinished(*edit.document()) ? lineBreak : QString();
    appendToEnd(edit, before + lines.join(lineBreak) + lineBreak);
}
