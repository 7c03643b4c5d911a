// Built into the test programs of the thread-checker build only.
//
// QProcess starts a program with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's
// memory until it calls exec. The ThreadSanitizer runtime of GCC 12 takes every clone() for a fork
// and, in the child, marks the process as forked with threads running and makes the calling thread
// ignore memory accesses and synchronisation from then on; with CLONE_VM that lands in the parent.
// The test process then dies at its next new thread ("starting new threads after multi-threaded
// fork"), or, with die_after_fork=0, reports races that are none (the waiting thread's locks go
// unseen) and misses real ones.
//
// This program's own clone(), which Qt calls in place of the C library's, gives such a clone
// straight to the C library: to the checker, the child is the asking thread, suspended until exec.
// Every other clone still goes through the checker.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    pid_t* const parentThreadId = va_arg(rest, pid_t*);
    void* const threadStorage = va_arg(rest, void*);
    pid_t* const childThreadId = va_arg(rest, pid_t*);
    va_end(rest);

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto checkedClone = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    static const auto systemClone =
        reinterpret_cast<Clone>(::dlsym(::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD), "clone"));
    const bool sharesMemoryUntilExec = (flags & CLONE_VM) && (flags & CLONE_VFORK);
    const Clone clone = sharesMemoryUntilExec ? systemClone : checkedClone;
    return clone(function, stack, flags, argument, parentThreadId, threadStorage, childThreadId);
}
