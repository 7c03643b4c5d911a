#include "ui/BufferAppend.h"

#include "scan/ScanBuffer.h"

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

} // namespace

void appendToEnd(QPlainTextEdit& edit, const QString& text)
{
    if (text.isEmpty())
        return;
    QScrollBar& scrollBar = *edit.verticalScrollBar();
    const bool followingTheEnd = scrollBar.value() == scrollBar.maximum();
    const CursorPlace operatorCursor = placeOf(edit.textCursor());

    ScanBuffer::appendText(*edit.document(), text);

    restoreCursor(edit, operatorCursor);
    if (followingTheEnd)
        scrollBar.setValue(scrollBar.maximum());
}

void replaceAllText(QPlainTextEdit& edit, const QString& text,
                    const std::function<void()>& betweenChanges)
{
    ScanBuffer::replaceText(*edit.document(), text, betweenChanges);
    edit.moveCursor(QTextCursor::Start);
}
