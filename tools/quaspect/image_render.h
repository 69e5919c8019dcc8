#pragma once

// One rendering of an LCh image through the component's GetImageData, as 8-bit RGBA pixels.

#include "component/image_support_interfaces.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct image_rendering {
    std::uint32_t width = 0, height = 0;
    float percent_in_gamut = 0;
    std::array<std::uint16_t, 3> caption{}; // the text colour that reads on the target colour
    std::vector<std::uint8_t> rgba;         // rows from the top, 4 bytes a pixel
};

struct image_render_settings {
    std::uint32_t illuminant = 1, observer = 1;
    bool printer = false, adapt = false, mark = false;
};

// Renders the image with its principal object recoloured to the XYZ. False, with one line
// written on standard error, when the component fails or the file is no valid LCh image; `what`
// names the image in that line.
bool image_render__run(IImageSupport* component, const std::string& image, const std::string& what,
                       const image_render_settings& settings, const std::array<float, 3>& XYZ,
                       image_rendering& result);
