#pragma once

#include <functional>

// exit() called in the middle of the run by code that is not the program's own: Qt's X11 plug-in
// calls exit(1) from inside the event loop when the display goes away (a logout). The process's
// exit handlers would then run while the database client's threads still work, and the client
// library's own handler can spin for good, keeping the count's lock. While an object of this class
// lives, such an exit runs `beforeLeaving` with the exit status (on the thread that made the
// object; another thread's exit leaves without it) and then leaves through _exit with that
// status, before the exit handlers registered earlier than the last runFirst(). At most one
// instance; made and ended on one thread.
class UnplannedExit
{
public:
    explicit UnplannedExit(std::function<void(int status)> beforeLeaving);
    ~UnplannedExit();
    UnplannedExit(const UnplannedExit&) = delete;
    UnplannedExit& operator=(const UnplannedExit&) = delete;

    // Puts the leaving before every exit handler registered until now. Called after anything
    // that may register handlers of its own: an attachment loads the database client's plug-ins.
    static void runFirst();
};

// Ends the process at once with the status: no exit handler, no destructor. For an end that must
// not wait on what other threads hold (a database call that never returned); whatever must last
// is written before.
[[noreturn]] void leaveAtOnce(int status);
