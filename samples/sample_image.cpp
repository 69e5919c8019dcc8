#include "samples/sample_image.h"

#include "toolbox/colour/translate.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace {

constexpr int width = 800;
constexpr int height = 600;
constexpr std::uint32_t illuminant = 1;
constexpr std::uint32_t observer = 1;
constexpr std::uint32_t render_mode = 5;

enum region : std::uint8_t { backdrop, cloth, hem, spare };

struct LCh {
    float L, C, h;
    bool operator<(const LCh& o) const { return std::tie(L, C, h) < std::tie(o.L, o.C, o.h); }
    bool operator==(const LCh& o) const { return L == o.L && C == o.C && h == o.h; }
};

// Colours are kept on a coarse grid, as a scanned image's would be after quantisation, so that
// the colour map stays at a few thousand entries while the shading looks continuous.
LCh quantised(float L, float C, float h) {
    auto step = [](float v, float s) { return std::round(v / s) * s; };
    return {step(std::clamp(L, 1.0f, 99.0f), 0.25f), step(std::max(C, 0.0f), 0.5f), step(h, 0.01f)};
}

// The cloth hangs from a rail at the top and falls in folds; its hem curves with them.
float cloth_left(int y) {
    return 170.0f - 25.0f * std::sin(y * 0.006f);
}
float cloth_right(int y) {
    return 630.0f + 25.0f * std::sin(y * 0.006f);
}
float cloth_bottom(int x) {
    return 500.0f + 18.0f * std::sin(x * 0.045f) + 10.0f * std::sin(x * 0.011f + 1.0f);
}

region region_of(int x, int y) {
    const bool within = x >= cloth_left(y) && x <= cloth_right(y) && y >= 40;
    const float bottom = cloth_bottom(x);
    if (within && y <= bottom)
        return cloth;
    if (within && y <= bottom + 26)
        return hem;
    if (x >= 660 && x < 760 && y >= 380 && y < 560)
        return spare;
    return backdrop;
}

// Lightness of the draped cloth: vertical folds whose depth grows towards the hem, light from
// the upper left, and a soft specular highlight along each fold crest.
LCh cloth_colour(int x, int y) {
    const float depth = 0.35f + 0.65f * std::min(1.0f, (y - 40) / 460.0f);
    const float phase = x * 0.05f + 0.8f * std::sin(y * 0.012f);
    const float fold = std::sin(phase) + 0.35f * std::sin(2.3f * phase + 0.7f);
    const float slope = std::cos(phase);
    float L = 46.0f + 16.0f * depth * fold - 6.0f * (y / 600.0f) - 4.0f * (x - 400) / 400.0f;
    const float crest = std::max(0.0f, fold - 0.95f);
    L += 22.0f * crest * crest;
    // Shadows lose chroma, highlights wash it out.
    float C = 44.0f + 0.35f * (L - 46.0f) - 30.0f * crest * crest;
    const float h = 0.52f + 0.03f * slope;
    return quantised(L, C, h);
}

LCh hem_colour(int x, int y) {
    const float stripe = std::sin(x * 0.2f) * 0.5f + 0.5f;
    const float L = 38.0f + 8.0f * stripe - 0.1f * (y - cloth_bottom(x));
    return quantised(L, 40.0f + 4.0f * stripe, 0.55f);
}

LCh spare_colour(int x, int y) {
    const float L = 55.0f + 12.0f * std::sin(x * 0.08f) - 0.02f * (y - 380);
    return quantised(L, 35.0f, 4.2f);
}

// A neutral backdrop, lit from above, with a faint shadow cast by the cloth on its right.
LCh backdrop_colour(int x, int y) {
    float L = 84.0f - 14.0f * (y / 600.0f);
    const float shadow = x - cloth_right(y);
    if (shadow > 0 && shadow < 40 && y > 60)
        L -= 10.0f * (1.0f - shadow / 40.0f);
    return quantised(L, 3.0f, 1.2f);
}

LCh colour_of(region r, int x, int y) {
    switch (r) {
    case cloth:
        return cloth_colour(x, y);
    case hem:
        return hem_colour(x, y);
    case spare:
        return spare_colour(x, y);
    default:
        return backdrop_colour(x, y);
    }
}

// The display RGB stored beside each colour, from the monitor; computed once per colour.
class display_colours {
public:
    std::array<std::uint16_t, 3> of(const LCh& c) {
        const auto found = known_.find(c);
        if (found != known_.end())
            return found->second;
        const colour_coordinates XYZ = translate__LCh_to_XYZ({c.L, c.C, c.h}, illuminant, observer);
        const __RGB_coordinate RGB = framework__translate_XYZ({XYZ[0], XYZ[1], XYZ[2]}, illuminant,
                                                              observer, false, render_mode);
        const std::array<std::uint16_t, 3> result{RGB.R, RGB.G, RGB.B};
        known_.emplace(c, result);
        return result;
    }
    std::uint32_t count() const { return static_cast<std::uint32_t>(known_.size()); }

private:
    std::map<LCh, std::array<std::uint16_t, 3>> known_;
};

struct pending_run {
    LCh colour;
    std::uint16_t x, y, count;
};

} // namespace

sample_image_summary sample_image__write(const std::string& path) {
    std::array<std::vector<pending_run>, 4> runs;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const region r = region_of(x, y);
            const LCh c = colour_of(r, x, y);
            int end = x + 1;
            while (end < width && end - x < 0xFFFF && region_of(end, y) == r &&
                   colour_of(r, end, y) == c)
                ++end;
            runs[r].push_back({c, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                               static_cast<std::uint16_t>(end - x)});
            x = end;
        }
    }

    display_colours display;
    LCh_image image = image_LCh__new_normalised();
    auto build = [&](region r, const char* name) {
        LCh_pixel_list list = LCh_pixel_list__create(static_cast<std::uint32_t>(runs[r].size()));
        for (const pending_run& run : runs[r]) {
            const auto RGB = display.of(run.colour);
            image_LCh__main_add_LCh_colour_to_colour_map(list, run.colour.L, run.colour.C,
                                                         run.colour.h, RGB[0], RGB[1], RGB[2],
                                                         run.x, run.y, run.count);
        }
        return image_LCh__build_object(image, list, name, illuminant, observer, render_mode, false,
                                       true);
    };
    // New objects go to the front of the list: the cloth, built first, stays the last displayed
    // object, which is the one a recolouring request takes as the principal object.
    const std::uint16_t cloth_id = build(cloth, "Draped cloth");
    const std::uint16_t hem_id = build(hem, "Hem band");
    const std::uint16_t spare_id = build(spare, "Spare drape");
    build(backdrop, "Backdrop");
    if (!image_LCh__link(image, cloth_id, hem_id))
        error__report("sample_image__write", "the hem band could not be linked to the cloth");
    image_LCh__hide_object(image, spare_id);

    sample_image_summary summary{image_LCh__width(image), image_LCh__height(image),
                                 image_LCh__object_count(image), display.count()};
    if (!image_LCh__save(image, path, true))
        error__report_detail("sample_image__write", "unable to write the sample image", path);
    return summary;
}
