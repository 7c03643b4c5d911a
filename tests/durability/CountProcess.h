#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

// What the count program's `state` answers.
struct CountPicture
{
    QStringList buffer;
    QStringList errors;
    QStringList ready;
    int total = 0;
    QString user;
    bool inDoubt = false;

    static CountPicture of(const QString& state)
    {
        const QStringList fields = state.split(u'\t');
        const auto field = [&](int index) { return fields.value(index).section(u'=', 1); };
        const auto list = [&](int index) {
            return field(index).isEmpty() ? QStringList() : field(index).split(u';');
        };
        return {list(0), list(1), list(2), field(3).toInt(), field(4), field(5) == "1"};
    }
};

// The count program (CountProgram.cpp) in a process of its own on a POS prefix that outlives it,
// so that another process can be started where a killed one stopped.
class CountProcess
{
public:
    // Starts the program on the prefix, on the X server of `display` when one is given
    // (offscreen otherwise); the first command waits for its window. What it writes to its
    // standard error goes to this process's, or is appended to `errorFile` when one is given.
    CountProcess(const QString& prefix, int serverPort = 0, const QString& display = {},
                 const QString& errorFile = {});
    ~CountProcess();
    CountProcess(const CountProcess&) = delete;
    CountProcess& operator=(const CountProcess&) = delete;

    // Sends the command and returns its answer; the messages shown meanwhile go to messages().
    // Throws std::runtime_error when the process ends or says nothing for the answer's deadline.
    QString send(const QString& command);
    // Sends the command without waiting for its answer.
    void post(const QString& command);
    // The next line that is not a message.
    QString answer();
    const QStringList& messages() const { return m_messages; }
    // A minute unless set.
    void setAnswerDeadline(std::chrono::milliseconds deadline) { m_answerDeadline = deadline; }
    // The process's id while it runs, 0 otherwise.
    qint64 processId() const { return m_process.processId(); }

    // Waits for the process to end (as a kill or a signal ends it): its exit status and code.
    QProcess::ExitStatus waitForEnd(int* exitCode = nullptr);
    // Waits for the process to end and says whether it exited by itself with code 0.
    bool endedCleanly();
    void signal(int signalNumber);

private:
    QProcess m_process;
    QStringList m_messages;
    std::chrono::milliseconds m_answerDeadline{60000};
};
