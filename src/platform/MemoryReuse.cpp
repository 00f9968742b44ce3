#include "platform/MemoryReuse.h"

#include <malloc.h>
#include <sys/mman.h>

namespace platform {

namespace {

// Mapped without access: it holds address space, never memory.
void *g_reserve = nullptr;

} // namespace

void keepLargeBuffersForReuse()
{
    // Buffers below 256 MiB come from the heap, and up to 512 MiB of freed
    // heap stays with the program.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void giveBackFreedMemory()
{
    malloc_trim(0);
}

void keepMemoryReserve()
{
    if (g_reserve)
        return;
    void *p = ::mmap(nullptr, kMemoryReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED)
        g_reserve = p;
}

bool memoryReserveHeld()
{
    return g_reserve != nullptr;
}

ReleasedReserve::ReleasedReserve()
{
    if (g_reserve)
        ::munmap(g_reserve, kMemoryReserveBytes);
    g_reserve = nullptr;
    giveBackFreedMemory();
}

ReleasedReserve::~ReleasedReserve()
{
    keepMemoryReserve();
}

} // namespace platform
