/*
 * Appends time-stamped, single-line events to a log file that is rotated by size. Events come from
 * logSupportEvent() and from Qt's message handler, and both reach the log through one file-wide
 * pointer that the constructor sets and the destructor clears. write() formats its line first,
 * then rotates and writes under the mutex so that lines of several threads do not mix.
 */
#include "platform/SupportLog.h"

#include "platform/FixedPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// Not owned; while it is null, logSupportEvent() drops its events.
SupportLog* openLog = nullptr;

QString oneLine(QString text)
{
    // The pair goes first, or one CR LF would leave two separators.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    text.replace(u'\n', QStringLiteral(" / "));
    text.replace(u'\r', QStringLiteral(" / "));
    return text;
}

// Local time with its offset from UTC, so that lines from before and after a change of the clock
// still read in order.
QString timeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Qt's own reports name their level and category.
QString qtReport(QtMsgType type, const char* category, const QString& message)
{
    const QLatin1String level(type == QtFatalMsg      ? "fatal"
                              : type == QtCriticalMsg ? "critical"
                                                      : "warning");
    return QStringLiteral("Qt %1 (%2): %3")
        .arg(level, QLatin1String(category ? category : "default"), message);
}

} // namespace

void logSupportEvent(const QString& event)
{
    if (openLog)
        openLog->write(event);
}

SupportLog::SupportLog(const QString& path, qint64 rotateAtBytes)
    : m_file(path), m_rotateAtBytes(rotateAtBytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Unbuffered, so a line already written is not lost in the program's memory if it crashes.
    m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    openLog = this;
    m_previousHandler = qInstallMessageHandler(&SupportLog::takeQtMessage);
}

SupportLog::~SupportLog()
{
    qInstallMessageHandler(m_previousHandler);
    openLog = nullptr;
}

QString SupportLog::defaultPath()
{
    return programFolder() + QStringLiteral("/stocktake.log");
}

// Debug output is for developers; what Qt warns about may be why a start failed.
void SupportLog::takeQtMessage(QtMsgType type, const QMessageLogContext& context,
                               const QString& message)
{
    if (!openLog)
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        openLog->write(qtReport(type, context.category, message));
    // Every message goes on to the earlier handler, including the debug and info ones not logged
    // here.
    openLog->m_previousHandler(type, context, message);
}

void SupportLog::write(const QString& event)
{
    const QByteArray line = (timeStamp() + u' ' + oneLine(event) + u'\n').toUtf8();
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    rotateIfFull(line.size());
    m_file.write(line);
}

void SupportLog::rotateIfFull(qint64 bytesToAdd)
{
    const qint64 size = m_file.size();
    // With a limit of 1000, a file of 990 bytes rotates before a 20-byte line. An empty file does
    // not, so a line longer than the limit is still written.
    if (size == 0 || size + bytesToAdd <= m_rotateAtBytes)
        return;
    const QString path = m_file.fileName();
    const QString older = path + QStringLiteral(".1");
    m_file.close();
    // QFile::rename() does not overwrite, so the older file must go first; one earlier log is
    // kept.
    QFile::remove(older);
    QFile::rename(path, older);
    m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}
