#pragma once

#include "platform/JournalFileCalls.h"

#include <functional>
#include <optional>
#include <utility>

// The journal's file calls as the system makes them, except the n-th from failAt() on, which fails
// with the chosen system error, as a failing disk (EIO), a full one (ENOSPC) or a folder whose
// rights changed (EACCES) would fail it.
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
    // Called with each call's number, before the call is made or failed.
    void setBeforeEachCall(std::function<void(int)> beforeCall)
    {
        m_beforeCall = std::move(beforeCall);
    }
    int failureOf(Call call) override
    {
        if (m_beforeCall)
            m_beforeCall(m_calls + 1);
        if (++m_calls != m_failing)
            return 0;
        m_failed = call;
        return m_error;
    }
    // The call that failed, if one did.
    std::optional<Call> failed() const { return m_failed; }

private:
    int m_failing = 0;
    int m_error = 0;
    int m_calls = 0;
    std::optional<Call> m_failed;
    std::function<void(int)> m_beforeCall;
};
