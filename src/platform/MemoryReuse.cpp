#include "platform/MemoryReuse.h"

#include <malloc.h>

namespace platform {

void keepLargeBuffersForReuse()
{
    // Buffers below 256 MiB come from the heap, and up to 512 MiB of freed
    // heap stays with the program.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

} // namespace platform
