#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

// Two stations meeting before they press Upload on the same bays, so that both uploads start at
// the same moment. Once met or given up, it holds no one up again. Thread-safe.
class UploadRendezvous
{
public:
    // Waits until the other station has arrived too, at most `patience`. True for the station
    // that arrives second while the first still waits: the meeting happened, counted once.
    bool arriveAndWait(int station, std::chrono::seconds patience)
    {
        std::unique_lock lock(m_mutex);
        if (m_over)
            return false;
        m_arrived.insert(station);
        if (m_arrived.size() == 2) {
            m_over = true;
            m_met.notify_all();
            return true;
        }
        m_met.wait_for(lock, patience, [this] { return m_over; });
        m_over = true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_met;
    std::set<int> m_arrived;
    bool m_over = false;
};
