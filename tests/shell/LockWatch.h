#pragma once

namespace ob::test
{
/** Counts the blocking lock and wait calls (pthread mutexes, read-write locks, condition
    variables, semaphores) made on the constructing thread while it lives. LockWatch.cpp
    interposes those functions in the test executable, so JUCE's and the C++ library's locks
    are seen as well as our own. */
class LockWatch
{
public:
    LockWatch() noexcept;
    ~LockWatch();
    LockWatch (const LockWatch&) = delete;
    LockWatch& operator= (const LockWatch&) = delete;

    int count() const noexcept { return calls; }

    /** Called by the interposed functions. */
    static void noteCall() noexcept;

private:
    LockWatch* previous;
    int calls = 0;
};
} // namespace ob::test
