#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

// What must wait until the running command has returned: scanner text that arrives while the
// buffer cannot take it (an import is filling it, or the window waits for the database in the
// middle of a command), a scanner transfer cut short and its message, a close asked for by a
// signal, the journal's messages. None of it runs inside a command or a wait for the database,
// where a message box would hold the command (and an upload's reservation of the tables) for as
// long as the operator leaves it open. It runs, in the order it came, once the outermost command
// has returned. Lives on the user-interface thread.
class AfterCommand : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        // A command from its start to its return, its failure message included; the buffer
        // takes text meanwhile (a pass takes its lines from the start).
        Command,
        // An import filling the buffer: text arriving meanwhile follows the imported lines.
        Import,
        // A wait for the database: text arriving meanwhile must not land in the middle of a
        // database call. A wait outside any command has what waited for it run from the event
        // loop once the call has returned.
        DatabaseWait,
    };

    // One of the kinds above, for as long as it lives. They nest.
    class Running
    {
    public:
        Running(AfterCommand& after, Kind kind);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        AfterCommand& m_after;
        Kind m_kind;
    };

    // addToBuffer puts text at the end of the scan buffer.
    explicit AfterCommand(std::function<void(const QString& text)> addToBuffer);

    bool commandRunning() const { return m_running > 0; }
    bool waitingForDatabase() const { return m_databaseWaits > 0; }

    // Text for the end of the buffer: added at once when the buffer can take it, held otherwise,
    // and held too behind text already held, so that it arrives in the order it came.
    void addText(const QString& text);
    // Takes text back from the end of what is held; false when nothing is held (the text is in
    // the buffer, if anywhere) or what is held does not end with it.
    bool takeBackHeldText(const QString& text);
    bool holdsText() const { return !m_heldText.isEmpty(); }

    // Runs the action at once when no command runs, else once the outermost has returned, after
    // the held text has gone into the buffer.
    void run(std::function<void()> action);

private:
    void end(Kind kind);
    void runWhatWaited();

    std::function<void(const QString&)> m_addToBuffer;
    int m_running = 0;
    int m_textHolders = 0;
    int m_databaseWaits = 0;
    bool m_runningWhatWaited = false;
    QString m_heldText;
    std::deque<std::function<void()>> m_actions;
};
