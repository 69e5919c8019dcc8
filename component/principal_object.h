#pragma once

#include "toolbox/image/image_LCh.h"

#include <cstdint>

// The object that the image methods recolour: the last object, in list order, whose displayed
// flag is set; when none is displayed, the last object. The image must hold an object.
std::uint16_t image_support__principal_object(const LCh_image& image);
