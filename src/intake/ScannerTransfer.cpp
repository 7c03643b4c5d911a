#include "intake/ScannerTransfer.h"

#include <utility>

void ScannerTransfer::add(const QString& text, qint64 nowMs)
{
    if (text.isEmpty())
        return;
    const bool atLineEnd = m_unfinishedLine.isEmpty();
    if (atLineEnd && m_wholeLines > 0 && nowMs - m_lastReceivedMs >= quietGapMs)
        restart();
    m_lastReceivedMs = nowMs;
    qsizetype from = 0;
    for (qsizetype lineBreak = text.indexOf(u'\n'); lineBreak >= 0;
         lineBreak = text.indexOf(u'\n', from)) {
        m_unfinishedLine += QStringView(text).sliced(from, lineBreak - from);
        endLine();
        from = lineBreak + 1;
    }
    m_unfinishedLine += QStringView(text).sliced(from);
}

void ScannerTransfer::endLine()
{
    if (m_wholeLines++ == 0)
        m_firstLine = m_unfinishedLine;
    m_lastLine = std::exchange(m_unfinishedLine, QString());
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
