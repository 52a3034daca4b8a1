/*
 * Replaces the global allocation functions so that requests for memory can be counted per thread.
 * Live counters form a thread-local chain, each pointing to the one constructed before it. Each
 * operator new form calls noteRequest() before it asks the C allocator, so a failing request
 * counts too. Every delete form goes to free(), which suits both the plain and the aligned blocks.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace ob::test
{
namespace
{
thread_local AllocationCounter* activeCounter = nullptr;
}

AllocationCounter::AllocationCounter() noexcept : previous (activeCounter)
{
    activeCounter = this;
}

AllocationCounter::~AllocationCounter()
{
    // Restores the outer counter, so counters on one thread must end in the reverse order of their
    // construction.
    activeCounter = previous;
}

void AllocationCounter::noteRequest() noexcept
{
    // Walks the whole chain: with two nested counters, one request adds one to both.
    for (auto* c = activeCounter; c != nullptr; c = c->previous)
        ++c->requests;
}
} // namespace ob::test

namespace
{
void* allocate (std::size_t size)
{
    ob::test::AllocationCounter::noteRequest();
    // A zero size becomes 1 because malloc(0) may return null, which would be taken for failure
    // here.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    ob::test::AllocationCounter::noteRequest();
    const auto a = static_cast<std::size_t> (alignment);
    // Rounds the size up to a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 = 32.
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    ob::test::AllocationCounter::noteRequest();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    ob::test::AllocationCounter::noteRequest();
    return std::malloc (size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
