#include "ScanBuffer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Where the part of `text` that begins at `from` ends: after the last line feed within the
// part's length, or at the end of the text when it is no longer; never inside a CR LF or a
// character. A part holds at least one whole line, however long.
qsizetype replacementPartEnd(const QString& text, qsizetype from)
{
    if (text.size() - from <= ScanBuffer::replacementPartLength)
        return text.size();
    const qsizetype lineFeed =
        text.lastIndexOf(u'\n', from + ScanBuffer::replacementPartLength - 1);
    if (lineFeed >= from)
        return lineFeed + 1;
    const qsizetype nextLineFeed = text.indexOf(u'\n', from);
    return nextLineFeed < 0 ? text.size() : nextLineFeed + 1;
}

} // namespace

namespace ScanBuffer {

int lineCount(const QTextDocument& buffer)
{
    const int blocks = buffer.blockCount();
    return buffer.lastBlock().text().isEmpty() ? blocks - 1 : blocks;
}

QString line(const QTextDocument& buffer, int index)
{
    return buffer.findBlockByNumber(index).text();
}

QStringList lines(const QTextDocument& buffer, int first, int count)
{
    QStringList texts;
    for (QTextBlock block = buffer.findBlockByNumber(first);
         block.isValid() && texts.size() < count; block = block.next())
        texts << block.text();
    return texts;
}

void removeExaminedLines(QTextDocument& buffer, int count, int lastLineLength)
{
    if (count <= 0)
        return;
    const QTextBlock lastExamined = buffer.findBlockByNumber(count - 1);
    int end = lastExamined.position() + lastLineLength;
    // The line break goes with the line unless more text arrived on it.
    const bool lineUnchanged = lastExamined.length() - 1 == lastLineLength;
    if (lineUnchanged && lastExamined.next().isValid())
        ++end;
    QTextCursor cursor(&buffer);
    cursor.setPosition(0);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void appendText(QTextDocument& buffer, const QString& text)
{
    QTextCursor end(&buffer);
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    buffer.clearUndoRedoStacks();
}

bool removeTextAtEnd(QTextDocument& buffer, const QString& text)
{
    QTextCursor tail(&buffer);
    tail.movePosition(QTextCursor::End);
    const int end = tail.position();
    if (end < text.size())
        return false;
    tail.setPosition(end - int(text.size()), QTextCursor::KeepAnchor);
    // A selection gives its line breaks as paragraph separators.
    if (tail.selectedText().replace(QChar::ParagraphSeparator, u'\n') != text)
        return false;
    tail.removeSelectedText();
    buffer.clearUndoRedoStacks();
    return true;
}

void replaceText(QTextDocument& buffer, const QString& text,
                 const std::function<void()>& betweenChanges)
{
    QTextCursor cursor(&buffer);
    qsizetype from = 0;
    for (qsizetype end = replacementPartEnd(text, from); end < text.size();
         end = replacementPartEnd(text, from)) {
        cursor.insertText(text.sliced(from, end - from));
        from = end;
        if (betweenChanges)
            betweenChanges();
    }
    // The edits of one edit block are announced as one change, when the block ends.
    cursor.beginEditBlock();
    cursor.insertText(text.sliced(from));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    buffer.clearUndoRedoStacks();
}

QTextCursor markEnd(QTextDocument& buffer)
{
    QTextCursor mark(&buffer);
    mark.movePosition(QTextCursor::End);
    mark.setKeepPositionOnInsert(true);
    return mark;
}

void removeFromMark(const QTextCursor& mark)
{
    // Text added at the mark moves its anchor along; its position is the mark.
    QTextCursor added = mark;
    added.setPosition(mark.position());
    added.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    added.removeSelectedText();
}

QString textAddingLines(const QTextDocument& buffer, const QStringList& lines)
{
    if (lines.isEmpty())
        return {};
    const QString lineBreak = QStringLiteral("\n");
    const bool lastLineUnfinished = !buffer.lastBlock().text().isEmpty();
    return (lastLineUnfinished ? lineBreak : QString()) + lines.join(lineBreak) + lineBreak;
}

} // namespace ScanBuffer
