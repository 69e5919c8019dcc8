/*
 * Turns a colour given on the command line or as query parameters into a colour_target, and a
 * colour_target into CIE XYZ under an illuminant and observer. Text goes through strict readers
 * for decimals, whole numbers, hex sRGB and three comma-separated numbers, each rejecting text it
 * does not consume entirely; colour_target__check then bounds the numbers according to the form.
 * colour_target__to_XYZ converts each form, reading colour files through colour_target__read_file,
 * whose non-empty result lets file_colour pick an entry by name or index.
 */
#include "tools/quaspect/colour_target.h"

#include "toolbox/colour/colour.h"
#include "toolbox/colour/weights.h"
#include "toolbox/files/colour_file.h"
#include "toolbox/foundation/file.h"
#include "tools/quaspect/photo_file.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numbers>

namespace {

// Either case is accepted: 'B' and 'b' both give 11, while 'g' gives -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The colour of a colour file the target names; false with the reason.
bool file_colour(const colour_target& target, colour& found, std::string& error) {
    // A set that comes back here always has at least one entry, so count - 1 below cannot wrap
    // around.
    const std::optional<colour_set> set = colour_target__read_file(target.file, error);
    if (!set)
        return false;
    const std::size_t count = set->entries.size();
    // A name takes precedence and the first entry with that name wins; duplicate names after it
    // are never reached.
    if (target.name) {
        for (const colour_set_entry& entry : set->entries)
            if (entry.value.name == *target.name) {
                found = entry.value;
                return true;
            }
        error = target.file + " holds no colour named \"" + *target.name + "\"";
        return false;
    }
    // With no index the first colour is taken. Example: two colours and index 5 give "holds 2
    // colours (index 0 to 1); there is no colour 5".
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

// A number written out longer than this is no plain number.
constexpr std::size_t longest_number = 32;

std::string parameter_name(const char* name) {
    return std::string("the parameter \"") + name + "\"";
}

// Three numbers separated by commas, as the lab and lch parameters write them.
bool read_three(const char* name, const std::string& text, const char* order,
                colour_coordinates& values, std::string& error) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',', start);
        const bool last = i == 2;
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        // A comma must follow the first and the second number and must not follow the third.
        // "50,10,20" is read as three numbers; "50,10" fails at the third, and "1,2,3,4" fails
        // because a comma follows the third.
        const std::optional<double> value =
            (comma == std::string::npos) == last
                ? colour_target__read_decimal(std::string_view(text).substr(start, end - start))
                : std::nullopt;
        if (!value) {
            error =
                parameter_name(name) + " takes three finite numbers separated by commas: " + order;
            return false;
        }
        values[i] = static_cast<float>(*value);
        // Skips the comma; after the third number start passes the end but is no longer used.
        start = end + 1;
    }
    return true;
}

bool outside_tristimulus(double value) {
    // NaN and infinity are rejected before the range is compared.
    return !std::isfinite(value) || value < 0 || value > colour_target_largest_tristimulus;
}

} // namespace

std::optional<colour_set> colour_target__read_file(const std::string& path, std::string& error) {
    // The checks run in order: existence, then a known format, then a readable and non-empty set,
    // each with its own message.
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
    // The leading '#' is optional, so "1A2b3C" and "#1A2b3C" both give 26, 43, 60.
    const std::string_view digits = text.starts_with('#') ? text.substr(1) : text;
    bool hex = digits.size() == 6;
    // The loop stops at the first non-hex pair; a wrong length skips it altogether.
    for (std::size_t i = 0; hex && i < 3; ++i) {
        const int high = hex_digit(digits[2 * i]);
        const int low = hex_digit(digits[2 * i + 1]);
        hex = high >= 0 && low >= 0;
        sRGB[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (!hex) {
        // The message quotes the text as given, including any '#'.
        error.assign(1, '\'').append(text).append("' is no sRGB colour of the form #rrggbb");
    }
    return hex;
}

bool colour_target__check(const colour_target& target, std::string& error) {
    const colour_coordinates& v = target.values;
    switch (target.form) {
    // Each of X, Y and Z must be finite and within 0 to colour_target_largest_tristimulus.
    case colour_target_form::XYZ:
        for (float value : v)
            if (outside_tristimulus(value)) {
                error = "X, Y and Z lie from 0 to 100000 (white Y = 100)";
                return false;
            }
        return true;
    case colour_target_form::Lab:
    case colour_target_form::LCh:
        for (float value : v)
            if (!std::isfinite(value)) {
                error = "the numbers must be finite";
                return false;
            }
        // Only L* is bounded; a*, b* and the hue need only be finite, and for LCh C* must not be
        // negative.
        if (v[0] < 0 || v[0] > 100) {
            error = "L* lies from 0 to 100";
            return false;
        }
        if (target.form == colour_target_form::LCh && v[1] < 0) {
            error = "C* is not negative";
            return false;
        }
        return true;
    case colour_target_form::sRGB:
    case colour_target_form::file:
        // sRGB bytes cannot be out of range, and a file's colour is checked only once it has been
        // read.
        return true;
    }
    return true;
}

std::optional<double> colour_target__read_decimal(std::string_view text) {
    // Only digits, signs, points and exponent letters up to 32 characters get through, so "inf"
    // and "nan" fail here. strtod must then consume every character, so "1e5" gives 100000, while
    // "1e400" overflows to infinity and fails.
    if (text.empty() || text.size() > longest_number ||
        text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> colour_target__read_whole(std::string_view text) {
    // At most ten digits and no sign; "4294967295" is accepted and "4294967296" fails the range
    // test.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const unsigned long long value = std::strtoull(std::string(text).c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool colour_target__from_query(
    const std::function<std::optional<std::string>(const char*)>& parameter, colour_target& target,
    std::string& error) {
    const char* const XYZ_names[] = {"X", "Y", "Z"};
    std::optional<std::string> XYZ[3];
    bool XYZ_given = false;
    for (std::size_t i = 0; i < 3; ++i) {
        XYZ[i] = parameter(XYZ_names[i]);
        // X, Y and Z together count as one form even if only some are present; the missing ones
        // are reported further down.
        XYZ_given = XYZ_given || XYZ[i].has_value();
    }
    const std::optional<std::string> Lab = parameter("lab"), LCh = parameter("lch"),
                                     sRGB = parameter("srgb"), file = parameter("colour"),
                                     index = parameter("index"), name = parameter("name");
    const int given =
        XYZ_given + Lab.has_value() + LCh.has_value() + sRGB.has_value() + file.has_value();
    const char* forms = "X, Y and Z; lab=L,a,b; lch=L,C,h; srgb=rrggbb; or colour=FILE";
    if (given != 1) {
        error = std::string(given == 0 ? "a colour is needed: "
                                       : "give the colour in one form only: ") +
                forms;
        return false;
    }
    // index and name are meaningful only for a file, so they are rejected before any form is
    // parsed.
    if ((index || name) && !file) {
        error = std::string("the parameters \"index\" and \"name\" pick a colour of the file that "
                            "\"colour\" names");
        return false;
    }
    // Reset so that no field from an earlier use carries over into this result.
    target = colour_target{};
    // Set only for lab and lch; XYZ is range-checked inline and sRGB and file need no number
    // check.
    const char* checked = nullptr;
    if (XYZ_given) {
        target.form = colour_target_form::XYZ;
        for (std::size_t i = 0; i < 3; ++i) {
            if (!XYZ[i]) {
                error = parameter_name(XYZ_names[i]) + " is missing: X, Y and Z come together";
                return false;
            }
            const std::optional<double> value = colour_target__read_decimal(*XYZ[i]);
            if (!value) {
                error = parameter_name(XYZ_names[i]) + " is not a finite number";
                return false;
            }
            if (outside_tristimulus(*value)) {
                error = parameter_name(XYZ_names[i]) + " is outside 0 .. 100000";
                return false;
            }
            target.values[i] = static_cast<float>(*value);
        }
    } else if (Lab) {
        target.form = colour_target_form::Lab;
        checked = "lab";
        if (!read_three("lab", *Lab, "L*,a*,b*", target.values, error))
            return false;
    } else if (LCh) {
        target.form = colour_target_form::LCh;
        checked = "lch";
        if (!read_three("lch", *LCh, "L*,C*,h (degrees)", target.values, error))
            return false;
    } else if (sRGB) {
        target.form = colour_target_form::sRGB;
        if (!colour_target__parse_sRGB(*sRGB, target.sRGB, error)) {
            error = parameter_name("srgb") + ": " + error;
            return false;
        }
    } else {
        target.form = colour_target_form::file;
        target.file = *file;
        if (index && name) {
            error = "give \"index\" or \"name\", not both";
            return false;
        }
        if (index) {
            target.index = colour_target__read_whole(*index);
            if (!target.index) {
                error = parameter_name("index") + " is not a whole number";
                return false;
            }
        }
        // An absent name stays empty, so file_colour falls back to the index, or to 0.
        target.name = name;
    }
    if (checked && !colour_target__check(target, error)) {
        error = parameter_name(checked) + ": " + error;
        return false;
    }
    return true;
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
        // The sRGB conversion is built for the reference white of the requested pair and then
        // applied to the three bytes.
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
    // Lab and LCh inside their own ranges can still map to an XYZ outside the accepted range, so
    // the result is checked again; a colour taken from a file is used as read.
    if (target.form != colour_target_form::file) {
        colour_target given;
        // The fresh target carries only the computed values, and its error is prefixed so the
        // message names the converted colour.
        given.values = XYZ;
        if (!colour_target__check(given, error)) {
            error = "the colour lies outside what X, Y and Z may be: " + error;
            return false;
        }
    }
    return true;
}
