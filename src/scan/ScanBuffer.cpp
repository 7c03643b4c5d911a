#include "ScanBuffer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

QString textAddingLines(const QTextDocument& buffer, const QStringList& lines)
{
    if (lines.isEmpty())
        return {};
    const QString lineBreak = QStringLiteral("\n");
    const bool lastLineUnfinished = !buffer.lastBlock().text().isEmpty();
    return (lastLineUnfinished ? lineBreak : QString()) + lines.join(lineBreak) + lineBreak;
}

} // namespace ScanBuffer
