#include "tools/quaspect/colour_target.h"

#include "toolbox/colour/colour.h"
#include "toolbox/colour/weights.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/foundation/file.h"
#include "tools/quaspect/photo_file.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <numbers>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The colour of a colour file the target names; false with the reason.
bool file_colour(const colour_target& target, colour& found, std::string& error) {
    const std::optional<colour_set> set = colour_target__read_file(target.file, error);
    if (!set)
        return false;
    const std::size_t count = set->entries.size();
    if (target.name) {
        for (const colour_set_entry& entry : set->entries)
            if (entry.value.name == *target.name) {
                found = entry.value;
                return true;
            }
        error = target.file + " holds no colour named \"" + *target.name + "\"";
        return false;
    }
    const std::uint32_t index = target.index.value_or(0);
    if (index >= count) {
        char text[96];
        std::snprintf(text, sizeof text,
                      " holds %zu colour%s (index 0 to %zu); there is no colour %u", count,
                      count == 1 ? "" : "s", count - 1, index);
        error = target.file + text;
        return false;
    }
    found = std::next(set->entries.begin(), index)->value;
    return true;
}

} // namespace

std::optional<colour_set> colour_target__read_file(const std::string& path, std::string& error) {
    if (!file__exists(path)) {
        error = path + ": no such file, or not a readable file";
        return std::nullopt;
    }
    if (colour_file__format(path) == colour_file_format::none) {
        error = path + " is no colour file this tool reads (col, qtx, dat, lsp, exp, crv)";
        return std::nullopt;
    }
    std::optional<colour_set> set = colour_file__read(path);
    if (!set || set->entries.empty()) {
        error = path + ": no colour could be read";
        return std::nullopt;
    }
    return set;
}

bool colour_target__parse_sRGB(std::string_view text, std::array<std::uint8_t, 3>& sRGB,
                               std::string& error) {
    const std::string_view digits = text.starts_with('#') ? text.substr(1) : text;
    bool hex = digits.size() == 6;
    for (std::size_t i = 0; hex && i < 3; ++i) {
        const int high = hex_digit(digits[2 * i]);
        const int low = hex_digit(digits[2 * i + 1]);
        hex = high >= 0 && low >= 0;
        sRGB[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (!hex) {
        error.assign(1, '\'').append(text).append("' is no sRGB colour of the form #rrggbb");
    }
    return hex;
}

bool colour_target__to_XYZ(const colour_target& target, std::uint32_t illuminant,
                           std::uint32_t observer, colour_coordinates& XYZ, std::string& error) {
    const colour_coordinates& v = target.values;
    colour c;
    switch (target.form) {
    case colour_target_form::XYZ:
        XYZ = v;
        return true;
    case colour_target_form::sRGB:
        XYZ = photo_file__sRGB_to_XYZ(weights__get_reference_white(illuminant, observer))(
            target.sRGB[0], target.sRGB[1], target.sRGB[2]);
        return true;
    case colour_target_form::Lab:
        c = colour__build(colour_CIE_Lab, illuminant, observer, v[0], v[1], v[2]);
        break;
    case colour_target_form::LCh:
        c = colour__build(colour_CIE_LCh, illuminant, observer, v[0], v[1],
                          static_cast<float>(v[2] * std::numbers::pi / 180.0));
        break;
    case colour_target_form::file:
        if (!file_colour(target, c, error))
            return false;
        break;
    }
    // Adaptation switch 1 and gamut mode 5, as the component's own colours.
    XYZ = colour__get_CIE_XYZ_coordinate(c, illuminant, observer, 1, 5);
    return true;
}
