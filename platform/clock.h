// Millisecond clock for measuring short intervals (type-to-search's pause between keys).
// Reads a monotonic clock, so changing the wall clock never shortens or stretches an
// interval. Any thread.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds on a monotonic clock, truncated to the low 32 bits: it wraps after about
// 49 days, so callers compare two readings by their unsigned difference.
uint32_t MillisecondClock();

}  // namespace platform
