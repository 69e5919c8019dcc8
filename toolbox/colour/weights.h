#pragma once

// Reference whites and tristimulus weights, as the Framework's weights service supplies them.
//
// Every answer depends only on its request key, and the Framework's tables do not change while
// it runs, so each answer is kept per key after the first request: image rendering converts
// thousands of colours under one pair and would otherwise make one cross-component call per
// colour. The kept answers are forgotten when the library stops, and are not used while the
// Framework is disconnected (the request then fails as it would without them).

#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/environment/framework_client.h"

#include <cstdint>

// Three weighting curves (x, y, z), each with its own first wavelength, step and values.
using weight_set = framework_weight_set;

// X, Y, Z of the perfect white of the pair, on the scale where its Y is 100. A request the
// Framework fails raises an error.
colour_coordinates weights__get_reference_white(std::uint32_t illuminant, std::uint32_t observer);

// x, y (and z) chromaticity of the pair's white.
colour_coordinates weights__get_white_chromaticity(std::uint32_t illuminant,
                                                   std::uint32_t observer);

// The white that matches the weights of a wavelength step (nm).
colour_coordinates weights__get_XYZ(std::uint32_t illuminant, std::uint32_t observer, int step);

// The weight set of a request key. The reference stays valid until the next weight-set request
// or the library stops.
const weight_set& weights__get_weight_set(std::uint32_t illuminant, std::uint32_t observer,
                                          bool bandpass_corrected, int step);

// Start and stop of the colour model: both forget every kept answer.
void weights__start();
void weights__stop();
