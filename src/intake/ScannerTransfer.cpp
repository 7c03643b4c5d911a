/*
 * Follows the decoded scanner text as a running summary, then words that summary for the operator
 * when the port fails. Text passed to add may end anywhere, so the tail after its last break is
 * carried over and joined to the start of the next text. The message half reads only the summary.
 */
#include "intake/ScannerTransfer.h"

// A burst brings thousands of lines at a time: only the counts and the first and last line of the
// text are taken, never each line.
void ScannerTransfer::add(const QString& text, qint64 nowMs)
{
    // Text is empty when the decoder dropped all the bytes; returning here keeps such a read from
    // counting as activity and hiding a quiet gap.
    if (text.isEmpty())
        return;
    const bool atLineEnd = m_unfinishedLine.isEmpty();
    // Tested before the new time is stored, since the gap runs from the previous text. A gap of
    // exactly 2000 ms already restarts.
    if (atLineEnd && m_wholeLines > 0 && nowMs - m_lastReceivedMs >= quietGapMs)
        restart();
    m_lastReceivedMs = nowMs;
    const QStringView received(text);
    const qsizetype lastBreak = received.lastIndexOf(u'\n');
    if (lastBreak < 0) {
        m_unfinishedLine += received;
        return;
    }
    const qsizetype breaks = received.count(u'\n');
    // With "AB" pending and "C\nD\nE" received, this is "ABC"; the last whole line becomes "D" and
    // "E" stays pending.
    const QString endOfUnfinished =
        m_unfinishedLine + received.first(received.indexOf(u'\n')).toString();
    if (m_wholeLines == 0)
        m_firstLine = endOfUnfinished;
    if (breaks == 1) {
        m_lastLine = endOfUnfinished;
    } else {
        // With two or more breaks the last whole line lies entirely in this text, between its
        // final two breaks.
        const qsizetype lastLineStart = received.lastIndexOf(u'\n', lastBreak - 1) + 1;
        m_lastLine = received.sliced(lastLineStart, lastBreak - lastLineStart).toString();
    }
    m_wholeLines += int(breaks);
    m_unfinishedLine = received.sliced(lastBreak + 1).toString();
}

namespace {

QString quoted(const QString& line)
{
    return u'"' + line + u'"';
}

QString unfinishedLineText(const ScannerTransfer& cut, bool removed)
{
    if (cut.unfinishedLine().isEmpty())
        return QStringLiteral("The transfer was cut between two lines.");
    if (removed)
        return QStringLiteral("The line being received was cut short and was taken out of the "
                              "scan buffer:\n%1")
            .arg(quoted(cut.unfinishedLine()));
    return QStringLiteral("The line being received was cut short; it is still at the end of the "
                          "scan buffer, after text added since. Delete it before you validate:\n%1")
        .arg(quoted(cut.unfinishedLine()));
}

QString wholeLinesText(const ScannerTransfer& cut)
{
    switch (cut.wholeLines()) {
    case 0:
        return QStringLiteral("No whole line of this transfer had been received.");
    case 1:
        return QStringLiteral("1 whole line of this transfer was received before the cut and "
                              "stays in the scan buffer:\n%1\nSending the batch again repeats it: "
                              "delete it from the scan buffer first.")
            .arg(quoted(cut.firstLine()));
    default:
        // The two quoted lines go in through one arg call, so a "%3" inside the first scanned line
        // is not taken for a placeholder.
        return QStringLiteral("%1 whole lines of this transfer were received before the cut and "
                              "stay in the scan buffer, from\n%2\nto\n%3\nSending the batch again "
                              "repeats them: delete them from the scan buffer first.")
            .arg(cut.wholeLines())
            .arg(quoted(cut.firstLine()), quoted(cut.lastLine()));
    }
}

} // namespace

OperatorMessage cutTransferMessage(const QString& failure, const ScannerTransfer& cut,
                                   bool unfinishedLineRemoved)
{
    return {
        failure,
        unfinishedLineText(cut, unfinishedLineRemoved) + QStringLiteral("\n\n") +
            wholeLinesText(cut) +
            QStringLiteral("\n\nPlug the scanner in again, then choose its port in Select Port.")};
}
