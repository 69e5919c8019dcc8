#pragma once

// Making new LCh image objects: from a pixel list, by mirroring objects, and as a whole image of
// one colour. Each new object gets its base colour from the current base-colour generator.

#include "toolbox/colour/colour.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Builds an object from the list (sorted first unless declared sorted), puts it at the front of
// the image and answers its id. The list is disposed when asked. An object whose box would not
// fit the 16-bit positions of the format raises "object too large for an LCh image".
std::uint16_t image_LCh__build_object(LCh_image& image, LCh_pixel_list& list,
                                      std::optional<std::string_view> name,
                                      std::uint32_t illuminant, std::uint32_t observer,
                                      std::uint32_t render_mode, bool declared_sorted,
                                      bool dispose_list);

// The pixels of a new object held by colour rather than run by run: colours (L, C and h as a
// pixel list keeps them, and display values), the runs of colour i at
// [first_run[i], first_run[i + 1]) in absolute positions.
struct LCh_colour_runs {
    std::vector<LCh_pixel> colours;
    std::vector<std::size_t> first_run;
    std::vector<LCh_run> runs;
};

// Builds an object from colour runs as from the pixel list of the same runs, puts it at the front
// of the image and answers its id. Colours in the list's sort order, each distinct and with its
// runs in row and column order, are taken as they are; other runs go through a sorted pixel
// list. The runs are disposed.
std::uint16_t image_LCh__build_object_from_colour_runs(LCh_image& image, LCh_colour_runs& runs,
                                                       std::uint32_t illuminant,
                                                       std::uint32_t observer,
                                                       std::uint32_t render_mode);

// Mirrors each listed object left to right (or top to bottom) within the image into a new
// object with the source's name and generator method; answers the new ids. Sources stay.
std::vector<std::uint16_t> image_LCh__mirror_objects(LCh_image& image,
                                                     const std::vector<std::uint16_t>& ids,
                                                     bool left_to_right, std::uint32_t illuminant,
                                                     std::uint32_t observer,
                                                     std::uint32_t render_mode);

// An image of width x height pixels of one colour, as one object named "  " whose base colour is
// the colour itself; none when either size is 0.
std::optional<LCh_image> image_LCh__create_from_single_colour(const colour& c, std::uint16_t width,
                                                              std::uint16_t height,
                                                              std::uint32_t illuminant,
                                                              std::uint32_t observer,
                                                              std::uint32_t render_mode);
