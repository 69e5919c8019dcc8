#pragma once

// Whether the display values cached in an object's colour map still hold for a rendering.

#include "toolbox/image/image_LCh.h"

#include <cstdint>

// The second cache stamp taken with the device's calibration stamp. The Framework keeps a single
// calibration time per device, which the first stamp already holds, so this one is constant.
std::uint32_t image_LCh__second_stamp();

// Stale when rgb_stale is set, when base_LCh carries another illuminant or observer, when the
// render mode differs, or when either stamp differs from the device's current one (the monitor,
// or the printer while the printer flag is set).
bool image_LCh__rgb_is_stale(const LCh_object& object, std::uint32_t illuminant,
                             std::uint32_t observer, std::uint32_t render_mode);
