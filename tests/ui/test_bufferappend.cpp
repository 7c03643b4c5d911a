/*
 * Checks how text gets into the scan buffer's editor, both when it is added at the end and when
 * the whole content is replaced. Each test builds a visible editor with known text and cursor,
 * makes the change, and compares what the operator would notice: text, selection, undo and scroll
 * position. Whole lines first pass through ScanBuffer, which works out from the document what has
 * to be appended. Replacement is followed through the document's change signal and a callback that
 * runs between its changes.
 */
#include "scan/ScanBuffer.h"
#include "ui/BufferAppend.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

// A scan buffer on screen, holding `text`, with the operator's cursor from `anchor` to
// `position`.
struct ScanBufferOnScreen
{
    explicit ScanBufferOnScreen(const QString& text, int anchor = 0, int position = 0)
    {
        edit.setPlainText(text);
        // A fixed size and a shown widget give the scroll bar a real range, which the scrolling
        // test needs.
        edit.resize(298, 518);
        edit.show();
        QTextCursor cursor = edit.textCursor();
        // The first call moves anchor and position together, the second only the position. Anchor
        // 10 with position 6 therefore makes a selection running backwards.
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }
    QPlainTextEdit edit;
};

// Reads the document block by block, so a line break at the end shows as an empty last entry:
// "101\n" gives "101" and "".
QStringList linesOf(const QPlainTextEdit& edit)
{
    QStringList lines;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

} // namespace

// Received text goes to the end of the scan buffer and leaves the operator's work alone.
class BufferAppendTest : public QObject
{
    Q_OBJECT

private slots:
    void operatorCursorAndSelectionStay_data();
    void operatorCursorAndSelectionStay();
    void lineBreaksOfAnyFormSplitLines_data();
    void lineBreaksOfAnyFormSplitLines();
    void typingAndReceivingInterleave();
    void undoNeverTakesReceivedText();
    void viewFollowsTheEndOnlyWhenItShowedTheEnd();
    void linesAreAddedAsNewLastLines_data();
    void linesAreAddedAsNewLastLines();
    void replacementKeepsTheOldLinesUntilItsLastChange_data();
    void replacementKeepsTheOldLinesUntilItsLastChange();
};

void BufferAppendTest::operatorCursorAndSelectionStay_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::newRow("cursor at the start") << 0 << 0;
    QTest::newRow("cursor inside a line") << 7 << 7;
    QTest::newRow("selection inside a line") << 6 << 10;
    QTest::newRow("selection made backwards") << 10 << 6;
    // The text has ten characters, counting the line break, so position 10 is exactly where the
    // new text goes in. A QTextCursor by default moves along with text inserted at its position,
    // which would stretch this selection to 15.
    QTest::newRow("selection reaching the end does not grow") << 4 << 10;
}

void BufferAppendTest::operatorCursorAndSelectionStay()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    ScanBufferOnScreen buffer(QStringLiteral("101\n102 ab"), anchor, position);
    const QString selected = buffer.edit.textCursor().selectedText();
    appendToEnd(buffer.edit, QStringLiteral("c\n103"));
    QCOMPARE(buffer.edit.toPlainText(), QStringLiteral("101\n102 abc\n103"));
    QCOMPARE(buffer.edit.textCursor().anchor(), anchor);
    QCOMPARE(buffer.edit.textCursor().position(), position);
    QCOMPARE(buffer.edit.textCursor().selectedText(), selected);
}

void BufferAppendTest::lineBreaksOfAnyFormSplitLines_data()
{
    QTest::addColumn<QString>("received");
    QTest::newRow("LF") << "101\n102\n";
    QTest::newRow("CR") << "101\r102\r";
    // The pair must count as one break. Taken as two, it would leave an empty line after each
    // scan.
    QTest::newRow("CR LF") << "101\r\n102\r\n";
}

void BufferAppendTest::lineBreaksOfAnyFormSplitLines()
{
    QFETCH(QString, received);
    ScanBufferOnScreen buffer(QStringLiteral("100"));
    // Ends the line "100" first, since appended text otherwise continues the last line.
    appendToEnd(buffer.edit, QStringLiteral("\n"));
    appendToEnd(buffer.edit, received);
    QCOMPARE(linesOf(buffer.edit), QStringList({"100", "101", "102", ""}));
}

void BufferAppendTest::typingAndReceivingInterleave()
{
    // The cursor starts right after "101". X and Y move it from 3 to 5, while "102" and "  DEF"
    // still join into one line at the end although a key was typed between them.
    ScanBufferOnScreen buffer(QStringLiteral("101  ABC\n"), 3, 3);
    buffer.edit.setFocus();
    QTest::keyClicks(&buffer.edit, "X");
    appendToEnd(buffer.edit, QStringLiteral("102"));
    QTest::keyClicks(&buffer.edit, "Y");
    appendToEnd(buffer.edit, QStringLiteral("  DEF\n"));
    QCOMPARE(buffer.edit.toPlainText(), QStringLiteral("101XY  ABC\n102  DEF\n"));
    QCOMPARE(buffer.edit.textCursor().position(), 5);
}

void BufferAppendTest::undoNeverTakesReceivedText()
{
    ScanBufferOnScreen buffer{QString()};
    buffer.edit.setFocus();
    QTest::keyClicks(&buffer.edit, "typo");
    appendToEnd(buffer.edit, QStringLiteral("101  ABC  00012\n"));
    // After this undo nothing may be left to undo. The text is checked by its end only, so the
    // test leaves open whether the typed "typo" survives.
    QTest::keyClick(&buffer.edit, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!buffer.edit.document()->isUndoAvailable());
    QVERIFY(buffer.edit.toPlainText().endsWith(QStringLiteral("101  ABC  00012\n")));
}

void BufferAppendTest::viewFollowsTheEndOnlyWhenItShowedTheEnd()
{
    QString lines;
    for (int line = 0; line < 200; ++line)
        lines += QStringLiteral("%1  ABCDEFGHIJKL  00001\n").arg(100 + line);
    ScanBufferOnScreen buffer(lines);
    QScrollBar& scrollBar = *buffer.edit.verticalScrollBar();
    // The range depends on the layout, so the test waits until the 200 lines have made the view
    // scrollable.
    QTRY_VERIFY(scrollBar.maximum() > 0);
    scrollBar.setValue(scrollBar.maximum());
    appendToEnd(buffer.edit, lines);
    // The maximum has grown with the added lines, so equality here means that the view moved
    // along.
    QCOMPARE(scrollBar.value(), scrollBar.maximum());

    scrollBar.setValue(10); // the operator looks at earlier lines
    appendToEnd(buffer.edit, lines);
    QCOMPARE(scrollBar.value(), 10);
}

void BufferAppendTest::linesAreAddedAsNewLastLines_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty buffer") << "" << QStringList{"101", "102"} << "101\n102\n";
    QTest::newRow("buffer ending with a line break") << "100\n"
                                                     << QStringList{"101"} << "100\n101\n";
    // A break has to come first here, so that "10" and "101" do not run together as "10101". With
    // no lines to add, not even that break is written.
    QTest::newRow("unfinished last line stays a line of its own")
        << "100\n10" << QStringList{"101"} << "100\n10\n101\n";
    QTest::newRow("no lines change nothing") << "100" << QStringList() << "100";
}

void BufferAppendTest::linesAreAddedAsNewLastLines()
{
    QFETCH(QString, before);
    QFETCH(QStringList, lines);
    QFETCH(QString, after);
    ScanBufferOnScreen buffer(before);
    // As the count adds an import's lines through the editor.
    appendToEnd(buffer.edit, ScanBuffer::textAddingLines(*buffer.edit.document(), lines));
    QCOMPARE(buffer.edit.toPlainText(), after);
}

void BufferAppendTest::replacementKeepsTheOldLinesUntilItsLastChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("changes");
    const QString scanLine =
        QStringLiteral("10000  123456789001  00012.00 07/03/2024 09:05:02\r\n");
    // Whole division gives the number of complete scan lines that fit in one part, each counted
    // with its two line end characters. One line more needs a second part, and four full parts
    // plus one line need a fifth.
    const qsizetype linesInAPart = ScanBuffer::replacementPartLength / scanLine.size();

    // Even without new text, taking out the old lines counts as one change.
    QTest::newRow("no text empties the buffer") << QString() << 1;
    QTest::newRow("a part's length of lines, in one change")
        << scanLine.repeated(linesInAPart) << 1;
    QTest::newRow("one line more, in two changes") << scanLine.repeated(linesInAPart + 1) << 2;
    QTest::newRow("lines for five parts, in five changes")
        << scanLine.repeated(4 * linesInAPart + 1) << 5;
    // The first line is one character over the part length, yet is not cut. It makes up the first
    // change and "last" the second.
    QTest::newRow("a line longer than a part stays whole, without a line break at the end")
        << QString(ScanBuffer::replacementPartLength + 1, u'L') + "\r\nlast" << 2;
}

// Whoever follows the buffer's changes (a journal of them, the view) sees the old lines until the
// whole new text is in, and then the old lines go in the same change as the last new ones come.
void BufferAppendTest::replacementKeepsTheOldLinesUntilItsLastChange()
{
    QFETCH(QString, text);
    QFETCH(int, changes);
    const QString before = QStringLiteral("101  unvalidated\n102  unfin");
    ScanBufferOnScreen buffer(before, 5, 10);
    QTextDocument& document = *buffer.edit.document();
    QStringList textsBetweenChanges;
    int changesSeen = 0;
    // Counts the document's changes as any follower of the signal would see them.
    connect(&document, &QTextDocument::contentsChange, this, [&] { ++changesSeen; });

    replaceAllText(buffer.edit, text, [&] { textsBetweenChanges << buffer.edit.toPlainText(); });

    // The editor gives back a single "\n" for each CR LF of the new text.
    QCOMPARE(buffer.edit.toPlainText(), QString(text).replace("\r\n", "\n"));
    QCOMPARE(changesSeen, changes);
    QCOMPARE(textsBetweenChanges.size(), changes - 1);
    // New parts go in ahead of the old text, so between changes the buffer must still end with all
    // the old lines, including the unfinished one.
    for (const QString& between : std::as_const(textsBetweenChanges))
        QVERIFY(between.endsWith(u'\n' + before));
    // characterCount() includes the document's closing separator, so one less is the end of the
    // text. The selection from 5 to 10 must be gone.
    QCOMPARE(buffer.edit.textCursor().position(), buffer.edit.document()->characterCount() - 1);
    QVERIFY(!buffer.edit.textCursor().hasSelection());
}

QTEST_MAIN(BufferAppendTest)
#include "test_bufferappend.moc"
