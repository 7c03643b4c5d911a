#pragma once

#include "platform/JournalFileCalls.h"

#include <QMap>

#include <functional>
#include <optional>
#include <utility>

// The journal's file calls as the system makes them, except the n-th from failAt() on, and every
// call of the kinds given to failEvery(), which fail with the chosen system error, as a failing
// disk (EIO), a full one (ENOSPC) or a folder whose rights changed (EACCES) would fail them.
class FailingJournalCalls : public JournalFileCalls
{
public:
    // Counts the calls afresh; the n-th fails (none when n is 0).
    void failAt(int n, int errorNumber)
    {
        m_failing = n;
        m_error = errorNumber;
        m_calls = 0;
        m_failed.reset();
    }
    // Every call of this kind fails from now on.
    void failEvery(Call call, int errorNumber) { m_failingKinds.insert(call, errorNumber); }
    // Called with each call's number, before the call is made or failed.
    void setBeforeEachCall(std::function<void(int)> beforeCall)
    {
        m_beforeCall = std::move(beforeCall);
    }
    int failureOf(Call call) override
    {
        if (m_beforeCall)
            m_beforeCall(m_calls + 1);
        const int failure = ++m_calls == m_failing ? m_error : m_failingKinds.value(call);
        if (failure != 0 && !m_failed)
            m_failed = call;
        return failure;
    }
    // The first call that failed, if one did.
    std::optional<Call> failed() const { return m_failed; }

private:
    int m_failing = 0;
    int m_error = 0;
    int m_calls = 0;
    QMap<Call, int> m_failingKinds;
    std::optional<Call> m_failed;
    std::function<void(int)> m_beforeCall;
};
