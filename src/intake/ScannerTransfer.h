#pragma once

#include "platform/OperatorMessage.h"

#include <QString>

// What the current transfer from the scanner has delivered: how many whole lines, the first and
// the last of them, and the line it has begun and not yet ended. Text arrives as the scanner
// link decodes it, each line ended by "\n".
//
// A transfer begins when the port opens, and again with the first text after the port has been
// quiet for quietGapMs at the end of a line. A batch scanner sends a batch in one stream, with no
// pause between its lines, and an operator needs longer than that to dock the scanner and send
// the next batch; so when the line fails, "this transfer" is the batch that was being sent, and
// the lines it counts are the ones that sending the batch again repeats. A pause inside a line
// does not begin a transfer: the line's start belongs to it.
class ScannerTransfer
{
public:
    static constexpr qint64 quietGapMs = 2000;

    // The port opened: nothing received yet.
    void restart() { *this = {}; }
    // Text received at `nowMs`, a time on a clock that never goes back.
    void add(const QString& text, qint64 nowMs);

    int wholeLines() const { return m_wholeLines; }
    const QString& firstLine() const { return m_firstLine; }
    const QString& lastLine() const { return m_lastLine; }
    // The text after the last line break: a line whose end has not come.
    const QString& unfinishedLine() const { return m_unfinishedLine; }

private:
    int m_wholeLines = 0;
    QString m_firstLine;
    QString m_lastLine;
    QString m_unfinishedLine;
    qint64 m_lastReceivedMs = 0;
};

// What the operator is told when the port failed (`failure`, "Unable to read from com port
// (Error: 5)") in the middle of `cut`: the line it cut short, which took it out of the scan
// buffer when `unfinishedLineRemoved`, and the whole lines received before, which sending the
// batch again would add a second time.
OperatorMessage cutTransferMessage(const QString& failure, const ScannerTransfer& cut,
                                   bool unfinishedLineRemoved);
