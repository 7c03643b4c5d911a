#include "DatabaseWaitLoop.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

// Most calls answer well within this; the window does not notice so short a wait.
constexpr std::chrono::milliseconds firstGlance{20};
// After this the operator sees that the program waits.
constexpr std::chrono::milliseconds waitCursorAfter{1000};

} // namespace

bool DatabaseWaitLoop::wait(PendingCall& call, std::chrono::milliseconds bound)
{
    // The window may be gone with its display: no events, and no longer than the end allows.
    if (m_cutShort)
        return waitBlockingAtMost(endingWait)(call, bound);
    if (call.waitFor(std::min(bound, firstGlance)) || bound <= firstGlance)
        return call.answered();
    QEventLoop loop;
    const QScopedValueRollback inWait(m_loop, &loop);
    QTimer::singleShot(bound - firstGlance, &loop, &QEventLoop::quit);
    bool cursorShown = false;
    QTimer::singleShot(waitCursorAfter - firstGlance, &loop, [&cursorShown] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursorShown = true;
    });
    call.whenAnswered(
        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    call.whenAnswered({});
    if (cursorShown)
        QGuiApplication::restoreOverrideCursor();
    return call.answered();
}

void DatabaseWaitLoop::cutShort()
{
    m_cutShort = true;
    if (m_loop)
        m_loop->quit();
}
