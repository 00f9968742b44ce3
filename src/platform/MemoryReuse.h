#pragma once

namespace platform {

// Packages and bitmaps are read and written through buffers of many
// megabytes. By default the C library maps each such buffer afresh and
// hands it back to the kernel when it is freed, so a large build or read
// spent much of its time on page faults and unmapping. Call once at the
// start of a program that handles such files: freed memory is kept for
// the next buffer (up to a bound) instead.
void keepLargeBuffersForReuse();

} // namespace platform
