#pragma once

#include <cstddef>

namespace platform {

// Packages and bitmaps are read and written through buffers of many
// megabytes. By default the C library maps each such buffer afresh and
// hands it back to the kernel when it is freed, so a large build or read
// spent much of its time on page faults and unmapping. Call once at the
// start of a program that handles such files: freed memory is kept for
// the next buffer (up to a bound) instead.
void keepLargeBuffersForReuse();

// Gives the freed memory the program keeps back to the system: for a step
// that is about to take one large buffer after the work before it freed
// many smaller ones, which that buffer could not reuse (kept, they would
// stand beside it).
void giveBackFreedMemory();

// Address space held back for the message that says memory ran out: under
// an address-space limit (ulimit -v) the work that ran out has taken the
// rest, and the box, its window and its drawing need some of their own
// (without it the box stayed unpainted, waiting on the X server, or the X
// connection broke). Taken at the start; while a ReleasedReserve lives,
// the reserve and the freed memory the program keeps are given back, and
// the reserve is taken again after.
//
//   platform::keepMemoryReserve();                          // at the start
//   { platform::ReleasedReserve room; MsgBox("... not enough memory", ...); }
inline constexpr std::size_t kMemoryReserveBytes = 16u << 20;
void keepMemoryReserve();
bool memoryReserveHeld();

class ReleasedReserve
{
public:
    ReleasedReserve();
    ~ReleasedReserve();
    ReleasedReserve(const ReleasedReserve &) = delete;
    ReleasedReserve &operator=(const ReleasedReserve &) = delete;
};

} // namespace platform
