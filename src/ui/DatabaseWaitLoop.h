#pragma once

#include "data/PendingCall.h"

#include <QObject>

#include <chrono>

// How the window's thread waits for a database call. A call that answers at once is waited for
// without more; a slower one has the thread handle its events meanwhile: painting, timers, the
// termination signals and the close they ask for, but none of the operator's input (clicks,
// keys, the close box), which waits for the end of the call as it waited while the window was
// busy. A call that has waited about a second shows the wait cursor until it ends.
class DatabaseWaitLoop : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A CallWait (IBDatabase::setCallWait).
    bool wait(PendingCall& call, std::chrono::milliseconds bound);
    // Whether the thread is inside a wait's event loop.
    bool waiting() const { return m_waiting; }

signals:
    // A wait that handled events has ended: what was held back for it can go on.
    void ended();

private:
    bool m_waiting = false;
};
