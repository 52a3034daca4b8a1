/*
 * Replaces the pthread and semaphore functions with wrappers that report to the watches of the
 * calling thread and then forward to the real function. Watches form a linked list per thread,
 * with the newest at its head, and noteCall adds one to each of them. A wrapper first finds the
 * real function through next, then counts, then forwards its arguments and result unchanged.
 */
#include "LockWatch.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

namespace ob::test
{
namespace
{
// Each thread has its own list head. It is null on a thread without a watch, where noteCall does
// nothing.
thread_local LockWatch* activeWatch = nullptr;
}

LockWatch::LockWatch() noexcept : previous (activeWatch)
{
    activeWatch = this;
}

// Puts the enclosing watch back, so watches must be destroyed on their own thread in the reverse
// order of construction, as scoped locals are.
LockWatch::~LockWatch()
{
    activeWatch = previous;
}

void LockWatch::noteCall() noexcept
{
    // An inner watch does not hide a call from the outer ones: with two nested watches, one lock
    // raises both counts.
    for (auto* w = activeWatch; w != nullptr; w = w->previous)
        ++w->calls;
}
} // namespace ob::test

namespace
{
/** The next definition of a symbol after this executable's (the C library's, or a sanitizer's),
    looked up once. The slot is constant-initialised, so no guard (which could lock) is involved. */
template <typename Function>
Function next (std::atomic<Function>& slot, const char* name) noexcept
{
    auto f = slot.load (std::memory_order_acquire);

    // Two threads may both find the slot empty and both look the name up. They store the same
    // address, so the race is harmless and needs no lock, which would itself come back through
    // these wrappers.
    if (f == nullptr)
    {
        f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        slot.store (f, std::memory_order_release);
    }

    return f;
}
} // namespace

// Every call from the executable, JUCE and the C++ library included, binds to these.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Function = int (*) (pthread_mutex_t*);
    static std::atomic<Function> slot { nullptr };
    auto* real = next (slot, "pthread_mutex_lock");
    ob::test::LockWatch::noteCall();
    return real (m);
}

// Counted before the attempt, so a try that fails to take the mutex counts too.
extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    using Function = int (*) (pthread_mutex_t*);
    static std::atomic<Function> slot { nullptr };
    auto* real = next (slot, "pthread_mutex_trylock");
    ob::test::LockWatch::noteCall();
    return real (m);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    using Function = int (*) (pthread_rwlock_t*);
    static std::atomic<Function> slot { nullptr };
    auto* real = next (slot, "pthread_rwlock_rdlock");
    ob::test::LockWatch::noteCall();
    return real (l);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    using Function = int (*) (pthread_rwlock_t*);
    static std::atomic<Function> slot { nullptr };
    auto* real = next (slot, "pthread_rwlock_wrlock");
    ob::test::LockWatch::noteCall();
    return real (l);
}

extern "C" int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    using Function = int (*) (pthread_cond_t*, pthread_mutex_t*);
    static std::atomic<Function> slot { nullptr };
    auto* real = next (slot, "pthread_cond_wait");
    ob::test::LockWatch::noteCall();
    return real (c, m);
}

extern "C" int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    using Function = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
    static std::atomic<Function> slot { nullptr };
    auto* real = next (slot, "pthread_cond_timedwait");
    ob::test::LockWatch::noteCall();
    return real (c, m, t);
}

extern "C" int sem_wait (sem_t* s)
{
    using Function = int (*) (sem_t*);
    static std::atomic<Function> slot { nullptr };
    auto* real = next (slot, "sem_wait");
    ob::test::LockWatch::noteCall();
    return real (s);
}
