#pragma once

// Details shared by the LCh image modules.

#include "toolbox/foundation/progress.h"

#include <cstdint>

// A progress range that ends with its scope, also when an error unwinds through it.
class image_LCh_progress {
public:
    image_LCh_progress(const char* title, std::uint32_t steps) {
        progress__start_titled(title, steps);
    }
    ~image_LCh_progress() { progress__finish(); }
    image_LCh_progress(const image_LCh_progress&) = delete;
    image_LCh_progress& operator=(const image_LCh_progress&) = delete;
    void step() { progress__step(); }
};
