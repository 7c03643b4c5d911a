#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a logout, a shutdown), SIGINT and SIGHUP taken from the system and delivered in the
// event loop as `received`, so that the program ends as it chooses rather than where the signal
// found it. The handler only writes the signal's number into a pipe; the notifier reads it. At most
// one instance; while it lives, the three signals no longer end the process by themselves. Made,
// used and ended on the thread whose event loop delivers `received` (the user-interface thread).
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};
