#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// One event for the support log: a start, the settings read, a command and its outcome, the
// reason behind a message. Never a password; a scanned value only where the reason quotes it.
// Does nothing while no SupportLog is open.
void logSupportEvent(const QString& event);

// The plain log a store's support reads to learn why a start failed or what a command met: one
// line per event, time-stamped, line breaks inside an event shown as " / ". It takes the events
// of logSupportEvent and the warnings Qt and its plug-ins report (a display that cannot be opened,
// a serial port that misbehaves), which still go where they went before as well.
//
// The file is appended to, a line in one write, so that a second start on the same installation
// (turned away at once) cannot tear the open window's lines. Past `rotateAtBytes` it is renamed
// to <file>.1, replacing the one before, and a new file begins: the two stay under about twice
// the limit. A log that cannot be written is given up silently; counting never waits for it.
//
// At most one instance; it may be written from any thread.
class SupportLog
{
public:
    static constexpr qint64 defaultRotateAtBytes = 1024 * 1024;

    explicit SupportLog(const QString& path, qint64 rotateAtBytes = defaultRotateAtBytes);
    ~SupportLog();
    SupportLog(const SupportLog&) = delete;
    SupportLog& operator=(const SupportLog&) = delete;

    // <prefix>/stocktake/stocktake.log.
    static QString defaultPath();

private:
    friend void logSupportEvent(const QString& event);
    static void takeQtMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message);
    void write(const QString& event);
    void rotateIfFull(qint64 bytesToAdd);

    QMutex m_mutex;
    QFile m_file;
    const qint64 m_rotateAtBytes;
    QtMessageHandler m_previousHandler = nullptr;
};
