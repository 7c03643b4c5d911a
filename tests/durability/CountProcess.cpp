/*
 * Runs the count program as a child process and speaks with it line by line over its standard
 * input and output. Lines starting with "message: " go to m_messages; the next other line is the
 * answer. A posted command needs its own answer() before the next send(), which would otherwise
 * take the older answer.
 */
#include "CountProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <csignal>
#include <stdexcept>

CountProcess::CountProcess(const QString& prefix, int serverPort, const QString& display,
                           const QString& errorFile)
{
    // Setting an environment replaces the inherited one, so the additions start from a copy of it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    environment.insert(QStringLiteral("POS_PREFIX"), prefix);
    environment.insert(QStringLiteral("STOCKTAKE_TEST_SERVER_PORT"), QString::number(serverPort));
    m_process.setProcessEnvironment(environment);
    if (errorFile.isEmpty())
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        m_process.setStandardErrorFile(errorFile, QIODevice::Append);
    m_process.start(QStringLiteral(COUNT_PROGRAM), {});
}

CountProcess::~CountProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(30000);
}

QString CountProcess::send(const QString& command)
{
    post(command);
    return answer();
}

void CountProcess::post(const QString& command)
{
    // This only queues the bytes; the waits in answer() and waitForEnd() send them.
    m_process.write(command.toUtf8() + '\n');
}

QString CountProcess::answer()
{
    // One deadline spans all lines: messages during the first 50 seconds of a minute leave 10 for
    // the answer.
    const QDeadlineTimer deadline(m_answerDeadline);
    for (;;) {
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning ||
                !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                throw std::runtime_error("no answer from the count program: " +
                                         m_process.readAll().toStdString());
        }
        const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
        if (!line.startsWith(QStringLiteral("message: ")))
            return line;
        m_messages << line.mid(9);
    }
}

QProcess::ExitStatus CountProcess::waitForEnd(int* exitCode)
{
    // waitForFinished returns false for a process that has already ended, hence the state check.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(60000))
        throw std::runtime_error("the count program did not end");
    // What it printed last: the messages before its end.
    while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
        if (line.startsWith(QStringLiteral("message: ")))
            m_messages << line.mid(9);
    }
    if (exitCode)
        *exitCode = m_process.exitCode();
    return m_process.exitStatus();
}

bool CountProcess::endedCleanly()
{
    int exitCode = -1;
    // waitForEnd must run first to fill exitCode, which means nothing after a crash.
    return waitForEnd(&exitCode) == QProcess::NormalExit && exitCode == 0;
}

// Needs a running process: the id is 0 otherwise, which kill takes as the caller's whole process
// group.
void CountProcess::signal(int signalNumber)
{
    ::kill(pid_t(m_process.processId()), signalNumber);
}
