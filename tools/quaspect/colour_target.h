#pragma once

// A colour as people hold it: CIE XYZ, CIELab from a specification sheet, CIE LCh, an sRGB hex
// colour from a designer, or a colour of a colour file from an instrument. Each becomes the CIE
// XYZ that the component's methods take, under the illuminant and observer of the request.

#include "toolbox/base_colour/colour_set.h"
#include "toolbox/colour/colour_coordinates.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A thousand times the white's luminance: far beyond any surface colour or light source a
// calibrated device shows, and small enough that every later computation stays finite.
inline constexpr double colour_target_largest_tristimulus = 100000;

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

// Checks the numbers of the XYZ, Lab and LCh forms: finite; X, Y and Z from 0 to 100000; L*
// from 0 to 100; C* not negative. False with the reason.
bool colour_target__check(const colour_target& target, std::string& error);

// Plain numbers as a query writes them: a decimal ("12.5", "-3e2") with no blanks, hexadecimal,
// NaN or infinity; a whole number of decimal digits alone, up to 4294967295. None for any other
// text.
std::optional<double> colour_target__read_decimal(std::string_view text);
std::optional<std::uint32_t> colour_target__read_whole(std::string_view text);

// The query parameters that give a colour.
inline constexpr const char* colour_target_query_parameters[] = {
    "X", "Y", "Z", "lab", "lch", "srgb", "colour", "index", "name"};

// A colour as the parameters of a web query give it: X, Y and Z; lab=L,a,b; lch=L,C,h (hue in
// degrees); srgb=rrggbb (the "#" may be given); or colour=FILE, with index=N or name=NAME.
// `parameter` answers the text of a parameter, none when the query lacks it. Exactly one form,
// its numbers checked as colour_target__check does; the file's name is kept as given, for the
// caller to find. False with one line naming the parameter at fault.
bool colour_target__from_query(
    const std::function<std::optional<std::string>(const char*)>& parameter, colour_target& target,
    std::string& error);

// The target's CIE XYZ (white Y = 100) under the pair. Lab, LCh and file colours are translated
// by the colour library; an sRGB colour is seen under D65 and adapted to the pair's white as
// photos are. Every form but XYZ needs the library started; an illuminant or observer it does not
// know raises its error. False with one line telling why for a file that gives no colour, an
// index past its end or a name it does not hold, and for a Lab or LCh colour whose X, Y or Z
// falls outside 0 .. 100000.
bool colour_target__to_XYZ(const colour_target& target, std::uint32_t illuminant,
                           std::uint32_t observer, colour_coordinates& XYZ, std::string& error);
