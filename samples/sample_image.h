#pragma once

#include <cstdint>
#include <string>

// The sample LCh image of the demo: a draped cloth with folds and highlights (the principal
// object), a hem band linked to it, a hidden spare drape and a backdrop, 800 x 600 pixels under
// illuminant 1 and observer 1. Needs a started colour library.
struct sample_image_summary {
    std::uint16_t width = 0, height = 0;
    std::uint16_t objects = 0;
    std::uint32_t colours = 0;
};

// Builds the sample and writes it to `path` as a version-7 LCh image.
sample_image_summary sample_image__write(const std::string& path);
