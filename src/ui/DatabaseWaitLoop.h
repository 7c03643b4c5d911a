#pragma once

#include "data/PendingCall.h"

#include <QObject>

#include <chrono>

class QEventLoop;

// How the window's thread waits for a database call. A call that answers at once is waited for
// without more; a slower one has the thread handle its events meanwhile: painting, timers, the
// termination signals, but none of the operator's input (clicks, keys, the close box), which
// waits for the end of the call as it waited while the window was busy. A call that has waited
// about a second shows the wait cursor until it ends. Once the session is ending, no wait lasts
// longer than endingWait, so that the database cannot hold the end of the program. Lives on the
// window's thread.
class DatabaseWaitLoop : public QObject
{
    Q_OBJECT

public:
    // Long enough for a server that answers to end a call, an abort or a detach; short enough
    // that a logout does not wait for one that does not.
    static constexpr std::chrono::seconds endingWait{3};

    using QObject::QObject;

    // A CallWait (IBDatabase::setCallWait).
    bool wait(PendingCall& call, std::chrono::milliseconds bound);
    // The session is ending: the running wait, if any, ends now, and later ones within
    // endingWait.
    void cutShort();

private:
    QEventLoop* m_loop = nullptr;
    bool m_cutShort = false;
};
