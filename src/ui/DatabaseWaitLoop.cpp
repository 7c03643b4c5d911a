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
    if (call.waitFor(std::min(bound, firstGlance)) || bound <= firstGlance)
        return call.answered();
    {
        const QScopedValueRollback inWait(m_waiting, true);
        QEventLoop loop;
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
    }
    emit ended();
    return call.answered();
}
