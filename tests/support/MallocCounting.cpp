// JUCE's buffers and heap blocks ask the C allocator directly, past operator new: this file
// makes those requests count too, for the AllocationCounter of tests/support.
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime's hook registration (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
// The sanitizer owns malloc; it reports every request through its hooks instead.
void noteMalloc (const volatile void*, std::size_t)
{
    ob::test::AllocationCounter::noteRequest();
}

void noteFree (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (noteMalloc, noteFree);
} // namespace

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    // The C library's own allocator does the work; free stays the C library's.
    void* malloc (std::size_t size)
    {
        ob::test::AllocationCounter::noteRequest();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        ob::test::AllocationCounter::noteRequest();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        ob::test::AllocationCounter::noteRequest();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        ob::test::AllocationCounter::noteRequest();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        ob::test::AllocationCounter::noteRequest();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        ob::test::AllocationCounter::noteRequest();

        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }
}
#endif
