#pragma once

// Tristimulus integration of a reflectance curve into CIE XYZ (Y = 100 for the perfect white)
// with the weights the Framework supplies for an illuminant and observer (ASTM E308 weighted
// ordinates: X = sum R(l) Wx(l) / sum Wy(l), and so on).

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/weights.h"

#include <cstdint>

// The weights are requested for the curve's step and bandpass flag; the curve is brought to the
// weights' step and summed over 360 .. 780 nm, values beyond either end repeating the end value.
// A curve without values, or whose step cannot be brought to the weights' step, raises an
// error.
colour_coordinates tristimulus__integrate(const spectral_curve& curve, std::uint32_t illuminant,
                                          std::uint32_t observer);

// The same with a given weight set, for callers that integrate many curves under one pair.
colour_coordinates tristimulus__integrate(const spectral_curve& curve, const weight_set& weights);
