#pragma once

#include "RunLog.h"
#include "SoakPlan.h"

#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

struct CountPicture;
class CountProcess;
class PseudoTerminalPair;
class SoakTally;

// One station of a soak: its own POS installation (pos.ini naming the database through the
// proxy, a scanner on a pseudo-terminal, the reports going to a file) and the operator who counts
// on it with the count program, batch after batch: takes the lines in, validates, corrects and
// rechecks the errors, clears those of bays counted by another station, uploads, now and then
// prints a bay. When the program ends under it (killed, signalled, or given up for not answering)
// it starts it again and carries on from what the program restored.
//
// run() and everything it calls belong to the station's own thread; signalIfSafe() and
// journalDiskFault() are for the fault thread.
class Station
{
public:
    struct Setup
    {
        int index = 0;
        QString prefix;
        QString databaseName;
        // The port the program reaches the server by.
        int serverPort = 0;
        QString logPath;
        quint64 seed = 0;
    };

    Station(Setup setup, SoakPlan& plan, SoakTally& tally);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Counts batches while faultsGoing holds, then ends as the soak's end asks: the program killed
    // and started once more, what is in doubt settled, everything uploaded, the window closed.
    void run(const std::atomic<bool>& faultsGoing);

    // Sends the signal to the program, unless it would take away what the program cannot keep:
    // while lines stream in from the scanner, or while its journal cannot save the count (the
    // operator was told to upload before anything else). False when not sent.
    bool signalIfSafe(int signalNumber);
    // The journal's disk failed or filled (true), or came back (false). The program is not
    // signalled from the failure until it has said the count is saved again.
    void journalDiskFault(bool started);
    // The program is to be killed at the commit of its next upload, just before the commit
    // leaves or a moment after, unless that would be unsafe by then (see signalIfSafe).
    void killAtNextCommit(bool afterItLeft);
    // The program's process, 0 while none answers.
    qint64 processId() const { return m_processId; }
    int index() const { return m_setup.index; }

    // Why the station could not finish, when it could not.
    std::optional<QString> failure() const { return m_failure; }

private:
    enum class JournalFault
    {
        None,
        Active,
        Ended, // until the program says its count is saved again
    };

    void count(const Batch& batch);
    void takeIn(const Batch& batch);
    void sendInOneGo(const Batch& batch);
    void sendBySerialPort(const Batch& batch);
    void scanEach(const Batch& batch, const QList<CountedLine>& lines);
    void finishCount(const Batch& batch, const QDeadlineTimer& deadline);
    void correctErrors(const Batch& batch, const CountPicture& picture);
    void upload(const Batch& batch, const CountPicture& before);
    void endOfSoak(const Batch& lastBatch);

    QString command(const QString& text);
    CountPicture picture();
    std::unique_ptr<CountProcess> newProcess() const;
    void start();
    void restart();
    void noteNewMessages();
    void log(const QString& text);

    const Setup m_setup;
    SoakPlan& m_plan;
    SoakTally& m_tally;
    std::mt19937_64 m_random;
    RunLog m_log;
    std::unique_ptr<PseudoTerminalPair> m_scanner;
    std::unique_ptr<CountProcess> m_process;
    qsizetype m_messagesSeen = 0;
    bool m_journalFailing = false;
    std::optional<QString> m_failure;

    mutable std::mutex m_mutex;
    std::atomic<qint64> m_processId = 0;
    bool m_serialIntake = false;
    JournalFault m_journalFault = JournalFault::None;
    std::optional<bool> m_killAtCommitAfterItLeft;
};
