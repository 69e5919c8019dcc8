#pragma once

// Turning an LCh image into device RGB for the monitor, or for the printer while the printer flag
// is set. Each distinct colour of an object (one lightness entry) is converted once: the whole
// object goes to the Framework as one XYZ list, and the answers are cached in the colour map with
// the conditions they were computed under, so that painting is only a fill of runs.

#include "toolbox/image/image_LCh.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct image_LCh_render_options {
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
    bool chromatic_adaptation = false;
    // Lets a glossy measured base colour pass the gloss compensation before it is shown.
    bool gloss = false;
    // Allows out-of-gamut colours to be marked in black; they are when render_mode is 2.
    bool marking = false;
    // The gamut-mode code: 2 marks out-of-gamut colours in black, 5 does not.
    std::uint32_t render_mode = 5;
    // Converts every displayed object before painting, whatever its cache says.
    bool recompute = true;
};

// The most pixels an image may have to be rendered: 2^28, that is 2.7 GB of records or 2.1 GB
// of 16-bit values. A header can announce 65535 x 65535 pixels in a file of a few bytes; such a
// size is refused before anything is allocated.
inline constexpr std::uint64_t image_LCh_render_pixel_limit = std::uint64_t{1} << 28;

// Raises under `function` "image has no pixels" when the width or the height is 0, and "image
// too large to render" with the size ("65495 x 65532 pixels") beyond the limit.
void image_LCh__check_render_size(const LCh_image& image, const char* function);

// Converts every colour of the object through one Framework list translation and stores the
// results, the share of its pixels in gamut and the conditions in the object.
void image_LCh__convert_object_RGB(LCh_object& object, const image_LCh_render_options& options);

// Renders every displayed object into width * height * 4 16-bit values (R, G, B, A), row by row
// from the top; background pixels are (0, 0, 0, 0), object pixels have A = 255 and later objects
// of the list paint over earlier ones. Without `recompute`, only objects whose cached values are
// stale are converted. Writes the percentage of displayed pixels in gamut (0 when no displayed
// object has pixels). Sizes are checked first (image_LCh__check_render_size).
std::vector<std::uint16_t> image_LCh__render_RGBA(LCh_image& image,
                                                  const image_LCh_render_options& options,
                                                  float& percent_in_gamut);
std::vector<std::uint16_t> image_LCh__render_RGBA(LCh_image& image, std::uint32_t illuminant,
                                                  std::uint32_t observer, bool chromatic_adaptation,
                                                  bool gloss, bool marking,
                                                  std::uint32_t render_mode, bool recompute,
                                                  float& percent_in_gamut);

// The size of one record of the component's RGBA list: R, G, B, A as 16-bit values, then the
// in-gamut byte and one byte of padding.
inline constexpr std::size_t image_LCh_RGBA_record_size = 10;

// The same rendering written straight into width * height records of that layout (in-gamut byte
// 1 throughout, background records (0, 0, 0, 0)), so that no intermediate buffer is needed.
void image_LCh__render_RGBA_records(LCh_image& image, const image_LCh_render_options& options,
                                    void* records, float& percent_in_gamut);

// The image's share of displayed pixels in gamut from the objects' own percentages: whole pixels
// per object, fractions truncated as the running total grows.
float image_LCh__percent_in_gamut(const LCh_image& image);

// The displayed object painted at column x, row y of the rendered image (later objects of the
// list paint over earlier ones); none where the background shows.
std::optional<std::uint16_t> image_LCh__object_at(const LCh_image& image, std::uint32_t x,
                                                  std::uint32_t y);

// Called once per run: the caller's context, the run's first column and its row in the image,
// its length and the display values of its colour.
using image_LCh_draw_function = void (*)(void* context, std::uint32_t x, std::uint32_t y,
                                         std::uint32_t length, std::uint16_t R, std::uint16_t G,
                                         std::uint16_t B);

// Draws every displayed object (in list order), or one object, through `draw`, converting first
// where the cached values are stale.
void image_LCh__draw(LCh_image& image, const image_LCh_render_options& options,
                     image_LCh_draw_function draw, void* context);
void image_LCh__draw_object(LCh_image& image, std::uint16_t object_id,
                            const image_LCh_render_options& options, image_LCh_draw_function draw,
                            void* context);

// Converts every colour of every displayed object one at a time through the colour module's
// device route to `preview_target` (the device kind, "RGB device") instead of the list
// translation, then records the conditions as a list conversion does.
void image_LCh__calculate_preview_RGB(LCh_image& image, std::int32_t preview_target,
                                      const image_LCh_render_options& options);

// Converts every displayed object whatever its cache says.
void image_LCh__force_RGB_recalculation(LCh_image& image, const image_LCh_render_options& options);

// A display colour that no displayed object uses: the first free one from (254, 254, 254) down
// to (1, 1, 1), B changing fastest; (254, 254, 254) when none is displayed or none is free.
// Objects with stale cached values are converted before they are searched.
std::array<std::uint16_t, 3> image_LCh__find_unused_RGB(LCh_image& image,
                                                        const image_LCh_render_options& options);
