#pragma once

namespace ob::test
{
/** Counts the memory requests (operator new in all its forms) made on the constructing thread
    while it lives. Link tests/support/AllocationCounter.cpp, which replaces the global
    allocation functions, and MallocCounting.cpp, which counts the C allocator's requests too,
    into the test executable. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    int count() const noexcept { return requests; }

    /** Called by the replaced allocation functions. */
    static void noteRequest() noexcept;

private:
    AllocationCounter* previous;
    int requests = 0;
};
} // namespace ob::test
