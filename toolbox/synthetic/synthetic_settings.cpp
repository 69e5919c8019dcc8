/*
 * Holds the library-wide synthetic reflectance settings in one namespace-scope settings_state that
 * every function here reads or writes directly. The point count is range-checked on the way in.
 * The standard curve is kept as an owned copy in a std::optional, and its getter hands out a
 * pointer into that optional. The reflectance limits feed colour__curve_within_limits, which
 * delegates to the explicit-limit form.
 */
#include "toolbox/synthetic/synthetic_settings.h"

#include "toolbox/colour/tolerance.h"
#include "toolbox/foundation/error.h"

#include <algorithm>

namespace {

// Defaults that the reset functions and settings_state's initialisers share, so a reset restores
// exactly the start-up value.
constexpr std::uint32_t default_points = 35;
constexpr float default_lower = 0.0f;
constexpr float default_upper = 110.0f;

struct settings_state {
    std::uint32_t points = default_points;
    bool fallback = false;
    std::optional<spectral_curve> standard;
    float lower = default_lower;
    float upper = default_upper;
};

// The single shared instance; there is no locking, so concurrent setters and getters race.
settings_state settings;

} // namespace

void colour__set_synthetic_curve_precision(std::uint32_t points) {
    // Accepted counts run from 1 to synthetic_max_points inclusive, so 1 and synthetic_max_points
    // pass while 0 and synthetic_max_points + 1 are reported.
    if (points == 0 || points > synthetic_max_points)
        error__report("colour__set_synthetic_curve_precision", "value out of range");
    settings.points = points;
}

std::uint32_t colour__synthetic_curve_precision() {
    return settings.points;
}

void synthetic__set_fallback(bool fallback) {
    settings.fallback = fallback;
}

bool synthetic__fallback() {
    return settings.fallback;
}

void synthetic__set_standard(const spectral_curve* curve) {
    // A null pointer empties the optional; otherwise the curve is copied, so the caller's curve
    // may go away afterwards.
    if (curve == nullptr)
        settings.standard.reset();
    else
        settings.standard = *curve;
}

bool synthetic__has_standard() {
    return settings.standard.has_value();
}

const spectral_curve* synthetic__standard() {
    // Returns the address of the value stored inside the optional, or null when it is empty.
    return settings.standard ? &*settings.standard : nullptr;
}

void colour__set_reflectance_lower_limit(float lower) {
    settings.lower = lower;
}

void colour__set_reflectance_upper_limit(float upper) {
    settings.upper = upper;
}

void colour__reset_reflectance_lower_limit() {
    settings.lower = default_lower;
}

void colour__reset_reflectance_upper_limit() {
    settings.upper = default_upper;
}

float colour__reflectance_lower_limit() {
    return settings.lower;
}

float colour__reflectance_upper_limit() {
    return settings.upper;
}

bool colour__curve_within_limits(const spectral_curve& curve) {
    return colour__curve_within_given_limits(curve, settings.lower, settings.upper);
}

bool colour__curve_within_given_limits(const spectral_curve& curve, float lower, float upper) {
    // Each value may overshoot either limit by up to tolerance. With lower 0, a value of
    // -tolerance passes, while anything further below fails. std::all_of makes an empty curve
    // pass.
    return std::all_of(curve.data.begin(), curve.data.end(),
                       [&](float v) { return lower - v <= tolerance && v - upper <= tolerance; });
}
