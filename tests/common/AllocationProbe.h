#pragma once
// Tells whether a piece of work gets by without a large allocation: readers that size their
// buffer to a limit first show up here even when the memory is there.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define ZENTAVO_PROBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTAVO_PROBE_ASAN 1
#endif
#endif

#ifdef ZENTAVO_PROBE_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace AllocationProbe {

#ifdef ZENTAVO_PROBE_ASAN
inline std::atomic<bool> gRecording{false};
inline std::atomic<size_t> gLargest{0};

inline void OnMalloc(const volatile void*, size_t size)
{
    if (!gRecording.load(std::memory_order_relaxed))
        return;
    size_t seen = gLargest.load(std::memory_order_relaxed);
    while (size > seen && !gLargest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

inline void OnFree(const volatile void*) {}
#else
// The process's address space in bytes.
inline size_t AddressSpace()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}
#endif

}  // namespace AllocationProbe

// True when Work returns true and allocates no more than Limit bytes at once. Under
// AddressSanitizer the allocator reports every allocation of the process while Work runs;
// elsewhere Work runs first in a child process whose address space may grow by at most Limit,
// and then once more here, so that what it leaves behind (a loaded form, an error text) is
// there for the caller in every build.
inline bool SucceedsWithinAllocation(size_t Limit, const std::function<bool()>& Work)
{
    using namespace AllocationProbe;
#ifdef ZENTAVO_PROBE_ASAN
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    if (!installed)
        return false;
    gLargest = 0;
    gRecording = true;
    const bool ok = Work();
    gRecording = false;
    return ok && gLargest.load() <= Limit;
#else
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const rlimit limit{AddressSpace() + Limit, AddressSpace() + Limit};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        try {
            _exit(Work() ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    const bool bounded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return Work() && bounded;
#endif
}
