#pragma once

// Separation into regions: the objects of an image split into connected regions of similar
// colour, as people see the things of a photograph. Pixels of similar colour that do not touch
// belong to different regions; regions too small to matter join the touching region closest in
// colour. Each region becomes a new object holding its pixels with their exact colours.

#include "toolbox/image/image_LCh.h"

#include <cstdint>
#include <vector>

// The smallest region kept when no size is asked for: a five-hundredth of the pixels (at least
// one pixel).
std::uint32_t image_LCh__default_min_region_pixels(std::uint64_t pixels);

// Splits every displayed object that has pixels into regions and hides each object that was
// split; answers the new ids (largest region first). Two touching pixels join one region when
// their colours, each the mean of its 3 x 3 neighbourhood over the neighbours within half of
// `tolerance` (CIE Lab Delta E) of it, lie within half of `tolerance` of each other. Regions of
// fewer than `min_pixels` pixels then join, smallest first, the touching region whose mean colour
// is closest. A split into more regions than an image can hold objects warns and makes nothing.
std::vector<std::uint16_t> image_LCh__separate_image_by_region(LCh_image& image, float tolerance,
                                                               std::uint32_t min_pixels,
                                                               std::uint32_t illuminant,
                                                               std::uint32_t observer,
                                                               std::uint32_t render_mode);
