/*
 * Rounds the buffer's bounds inward to multiples of 2 MB and passes that range to madvise as a
 * hint, whose result is ignored; without MADV_HUGEPAGE it does nothing.
 */
#include "store/HugePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void adviseHugePages(void *buffer, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (size < 2 * kHuge)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer);
    // A buffer of 4 MB at address 3 MB gives first = 4 MB and last = 6 MB, so one huge page is
    // advised.
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)size;
#endif
}
