#pragma once

#include "RunLog.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class FirebirdTestServer;
class LoopbackProxy;
class SoakPlan;
class Station;

// A station's journal folder on a small file system of its own (tmpfs), which a fault fills to
// the last byte and frees again. Unmounted when it goes.
class JournalDisk
{
public:
    // Nothing, and why in `whyNot`, when the file system cannot be mounted here (it takes root).
    static std::unique_ptr<JournalDisk> mount(const QString& folder, QString& whyNot);
    ~JournalDisk();
    JournalDisk(const JournalDisk&) = delete;
    JournalDisk& operator=(const JournalDisk&) = delete;

    void fill();
    void free();

private:
    explicit JournalDisk(QString folder) : m_folder(std::move(folder)) {}
    QString fillerPath() const { return m_folder + QStringLiteral("/filler"); }

    QString m_folder;
};

// The faults of a soak, one at a time at seeded random moments: each kind first once in a random
// order, then drawn at random, a kind that could not fire (no station at a safe moment) drawn
// again first. Every fault is over when its call returns. Runs on the thread that owns the server
// and the proxy.
class FaultSchedule
{
public:
    struct Targets
    {
        FirebirdTestServer& server;
        LoopbackProxy& proxy;
        SoakPlan& plan;
        std::vector<Station*> stations;
        // Beside each station; null where none could be mounted.
        std::vector<JournalDisk*> journalDisks;
        std::chrono::seconds noAnswerBound;
    };

    FaultSchedule(Targets targets, quint64 seed, const QString& logPath);

    // Injects faults until `length` has passed and every kind has fired at least once (five
    // minutes more at most).
    void run(std::chrono::seconds length);

    // Every kind with how often it fired, in a fixed order.
    QList<std::pair<QString, int>> fired() const;
    bool everyKindFired() const;

private:
    struct Kind
    {
        QString name;
        std::function<bool()> inject;
        int fired = 0;
    };

    void addKinds(bool withJournalDisks);
    Kind& nextKind();
    bool signalAStation(int signalNumber);
    bool stopTheServer(std::chrono::milliseconds length);
    bool killTheServer();
    bool stallTheProxy();
    bool dropConnections(bool reset);
    bool fillAJournalDisk();
    bool failAJournalDisk();
    bool collideTwoUploads();
    bool killAtACommit();
    std::vector<int> stationsInRandomOrder();
    std::chrono::milliseconds between(std::chrono::milliseconds least,
                                      std::chrono::milliseconds most);
    void log(const QString& text);

    Targets m_targets;
    std::mt19937_64 m_random;
    RunLog m_log;
    std::vector<Kind> m_kinds;
    std::vector<size_t> m_firstRound;
};
