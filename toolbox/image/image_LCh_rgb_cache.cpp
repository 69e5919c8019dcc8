/*
 * Decides whether an object's cached display values can be reused: any set stale flag, illuminant
 * or observer mismatch, render-mode change or stamp difference makes them stale, and the cheap
 * field checks come before the Framework is asked for the calibration time.
 */
#include "toolbox/image/image_LCh_rgb_cache.h"

#include "toolbox/environment/framework_client.h"

std::uint32_t image_LCh__second_stamp() {
    return 0;
}

bool image_LCh__rgb_is_stale(const LCh_object& object, std::uint32_t illuminant,
                             std::uint32_t observer, std::uint32_t render_mode) {
    if (object.rgb_stale)
        return true;
    if (object.base_LCh.illuminant != illuminant || object.base_LCh.observer != observer)
        return true;
    if (object.render_mode != render_mode)
        return true;
    const auto calibration =
        static_cast<std::uint32_t>(framework__time_of_last_calibration(illuminant, observer));
    return object.calibration_stamp != calibration ||
           object.second_stamp != image_LCh__second_stamp();
}
