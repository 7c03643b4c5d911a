/*
 * Leaves the process from inside exit() through on_exit handlers, which run last registered first
 * and are given the status.
 */
#include "platform/UnplannedExit.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

namespace {

std::function<void(int)> beforeLeaving;
pthread_t ownerThread;
std::atomic<bool> armed = false;

// Registered once per runFirst(); the first to run does the work for all.
void leaveInstead(int status, void*)
{
    // Only one call gets past this. Handlers cannot be unregistered here, so those left after the
    // destructor find `armed` false and let exit() go on.
    if (!armed.exchange(false))
        return;
    if (beforeLeaving && pthread_equal(pthread_self(), ownerThread))
        beforeLeaving(status);
    leaveAtOnce(status);
}

} // namespace

UnplannedExit::UnplannedExit(std::function<void(int status)> leaving)
{
    beforeLeaving = std::move(leaving);
    ownerThread = pthread_self();
    // Set once the callback and the owner are in place, as leaveInstead reads both.
    armed = true;
    runFirst();
}

UnplannedExit::~UnplannedExit()
{
    armed = false;
    beforeLeaving = nullptr;
}

void UnplannedExit::runFirst()
{
    ::on_exit(leaveInstead, nullptr);
}

void leaveAtOnce(int status)
{
    ::_exit(status);
}
