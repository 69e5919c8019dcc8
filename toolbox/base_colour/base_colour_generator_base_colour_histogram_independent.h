#pragma once

// "histogram_independent" (4): separate histograms of lightness (10 bins), chroma (10) and hue
// (12); each coordinate of the result is the mean of the fullest bin of its own histogram.
//
// The functions are the method's operations as the base-colour framework calls them. The
// method keeps its own calculating flag: a begin while it is set raises "Already calculating a
// base colour", an include or end while it is clear raises "Not calculating a base colour".

#include "toolbox/colour/colour_coordinates.h"

#include <cstdint>

// Makes this method the framework's current one.
void base_colour_generator_base_colour_histogram_independent__install();

void base_colour_generator_base_colour_histogram_independent__begin_calculating();
void base_colour_generator_base_colour_histogram_independent__begin_calculating(
    float L_min, float L_max, float C_min, float C_max, float h_min, float h_max);
void base_colour_generator_base_colour_histogram_independent__include_colour(float L, float C,
                                                                             float h,
                                                                             std::uint32_t pixels);
colour_coordinates base_colour_generator_base_colour_histogram_independent__end_calculating();
