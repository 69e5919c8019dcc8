#pragma once

#include "toolbox/colour/colour.h"

#include <cstdint>
#include <vector>

// A colour taken from a colour file together with its 32-bit time stamp (calendar seconds), which
// the colour record itself does not carry.
struct timed_colour {
    colour value;
    std::uint32_t time = 0;
};

// One standard and its batches in file order, each with its time stamp: what a QTX file holds and
// what splitting a colour set into a standard and its batches gives.
struct standard_and_batches {
    timed_colour standard;
    std::vector<timed_colour> batches;
};
