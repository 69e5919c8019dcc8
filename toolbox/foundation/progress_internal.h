#pragma once

#include <cstdint>

// The clock (milliseconds) the progress tracker uses to decide whether a progress is slow
// enough to show percentages. Tests install their own clock to step time without sleeping.
using progress_clock = std::int64_t (*)();

// Installs `clock` (nullptr restores the system clock) and answers the previous one.
progress_clock progress__set_clock(progress_clock clock);

// The percentage done of the running progress (0 when idle).
double progress__current();
