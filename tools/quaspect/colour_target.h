#pragma once

// A colour as people hold it: CIE XYZ, CIELab from a specification sheet, CIE LCh, an sRGB hex
// colour from a designer, or a colour of a colour file from an instrument. Each becomes the CIE
// XYZ that the component's methods take, under the illuminant and observer of the request.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/colour/colour_coordinates.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class colour_target_form { XYZ, Lab, LCh, sRGB, file };

struct colour_target {
    colour_target_form form = colour_target_form::XYZ;
    // X, Y, Z (white Y = 100); L*, a*, b*; or L*, C*, h with the hue in degrees.
    colour_coordinates values{};
    // R, G, B of the sRGB form.
    std::array<std::uint8_t, 3> sRGB{};
    // The file form: the colour at `index` in file order (for a QTX file 0 is the standard and n
    // the n-th batch), or the first colour called `name`; the first colour when neither is set.
    std::string file;
    std::optional<std::uint32_t> index;
    std::optional<std::string> name;
};

// The colours of a colour file of any format the library reads, in file order; none, with one
// line in `error` telling why, for a missing file, one of no known format or one that gives no
// colour. Needs the library started.
std::optional<colour_set> colour_target__read_file(const std::string& path, std::string& error);

// Reads "#rrggbb" (the "#" may be left out, hex digits in either case). False with the reason.
bool colour_target__parse_sRGB(std::string_view text, std::array<std::uint8_t, 3>& sRGB,
                               std::string& error);

// The target's CIE XYZ (white Y = 100) under the pair. Lab, LCh and file colours are translated
// by the colour library; an sRGB colour is seen under D65 and adapted to the pair's white as
// photos are. Every form but XYZ needs the library started; an illuminant or observer it does not
// know raises its error. False with one line telling why for a file that gives no colour, an
// index past its end or a name it does not hold.
bool colour_target__to_XYZ(const colour_target& target, std::uint32_t illuminant,
                           std::uint32_t observer, colour_coordinates& XYZ, std::string& error);
