#include "toolbox/colour/tristimulus.h"

#include "toolbox/foundation/error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* function = "tristimulus__integrate";
// The range of the summation: the range of the ASTM E308 weighting tables.
constexpr int first_wavelength = 360;
constexpr int last_wavelength = 780;

// Reads a curve along the summation: below the curve the first value, beyond it the last, and in
// between the next value in turn, starting where 360 nm falls on the curve's grid. The in-range
// test is made against `range_first` .. `range_last` (for the weights, the x curve's range, which
// all three share); a curve shorter than that range keeps giving its last value.
class curve_reader {
public:
    // In 64 bits: a first wavelength from a file may lie anywhere in its 32-bit field.
    curve_reader(const std::vector<float>& values, std::int64_t first, std::int64_t step,
                 std::int64_t range_first, std::int64_t range_last)
        : values_(values), range_first_(range_first), range_last_(range_last),
          next_(static_cast<std::size_t>(
              std::max<std::int64_t>(0, (first_wavelength - first) / step))) {}

    float at(std::int64_t wavelength) {
        if (wavelength < range_first_)
            return values_.front();
        if (wavelength > range_last_ || next_ >= values_.size())
            return values_.back();
        return values_[next_++];
    }

private:
    const std::vector<float>& values_;
    std::int64_t range_first_;
    std::int64_t range_last_;
    std::size_t next_;
};

std::int64_t last_of(std::int64_t first, std::int64_t step, std::size_t points) {
    return first + static_cast<std::int64_t>(points - 1) * step;
}

bool usable(const framework_weight_curve& curve, int step) {
    return !curve.values.empty() && curve.step == step;
}

} // namespace

colour_coordinates tristimulus__integrate(const spectral_curve& curve, const weight_set& weights) {
    const int step = weights.X.step;
    if (step < 1 || !usable(weights.X, step) || !usable(weights.Y, step) ||
        !usable(weights.Z, step))
        error__report(function, "the weight set is empty or its curves differ in step");
    if (curve.data.empty())
        error__report(function, "the reflectance curve has no values");

    const spectral_curve R = colour__change_wavelength_step(curve, step);
    // Steps the step change cannot reach (3 or 4 nm data, for instance) would walk the weights
    // on a different grid from the reflectance.
    if (R.data.empty() || R.wavelength_step_size != step)
        error__report_detail(function, "wavelength step not supported",
                             std::to_string(curve.wavelength_step_size) + " nm");

    const std::int64_t weights_last = last_of(weights.X.first, step, weights.X.values.size());
    curve_reader wx(weights.X.values, weights.X.first, step, weights.X.first, weights_last);
    curve_reader wy(weights.Y.values, weights.Y.first, step, weights.X.first, weights_last);
    curve_reader wz(weights.Z.values, weights.Z.first, step, weights.X.first, weights_last);
    curve_reader r(R.data, R.first_wavelength, step, R.first_wavelength,
                   last_of(R.first_wavelength, step, R.data.size()));

    float X = 0.0f, Y = 0.0f, Z = 0.0f, S = 0.0f;
    for (int wavelength = first_wavelength; wavelength <= last_wavelength; wavelength += step) {
        const float x = wx.at(wavelength);
        const float y = wy.at(wavelength);
        const float z = wz.at(wavelength);
        const float reflectance = r.at(wavelength);
        X += reflectance * x;
        Y += reflectance * y;
        Z += reflectance * z;
        S += y;
    }
    // Reflectance is in percent: a 100 % reflector has Y = 100.
    const float k = 100.0f / S;
    return {X * k / 100.0f, Y * k / 100.0f, Z * k / 100.0f};
}

colour_coordinates tristimulus__integrate(const spectral_curve& curve, std::uint32_t illuminant,
                                          std::uint32_t observer) {
    const weight_set& weights = weights__get_weight_set(
        illuminant, observer, curve.bandpass_corrected, curve.wavelength_step_size);
    return tristimulus__integrate(curve, weights);
}
