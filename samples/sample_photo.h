#pragma once

#include <cstdint>
#include <vector>

// A photo-like sample for the photo import: a sofa cushion of warm fabric with soft shading and
// folds in front of a pale blue wall, on a wooden floor, with a fine sensor grain, as 8-bit
// sRGB with alpha (all opaque) and rows from the top. Some ten thousand colours, in regions that
// lie far apart in colour, so an import with a colour difference of about 25 finds the cushion as
// one object.
struct sample_photo {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

sample_photo sample_photo__make();
