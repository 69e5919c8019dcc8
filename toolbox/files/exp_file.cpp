/*
 * Reads and writes the 'exp' colour export, a data file paired with a field-list file. Reading
 * first checks the extension, the companion file and the TOTALSETS number. It then takes the field
 * names from the list, splits each NEXTSET line at ';' and gives each piece the field name at the
 * same position. Spectrum supplies the curve values, SpecDescr their grid, SpefoParms the source
 * and measurement details, Label the name, ModiTime the time, and the three gloss fields a single
 * gloss. Writing applies the same encodings in reverse, builds each data line in memory, and
 * commits the files only when everything was written.
 */
#include "toolbox/files/exp_file.h"

#include "toolbox/files/colour_file_support.h"
#include "toolbox/files/measurement_text.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/foundation/text.h"
#include "toolbox/foundation/text_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>
#include <vector>

namespace {

constexpr const char* read_function = "exp_file__read";
constexpr const char* write_function = "exp_file__write";
// A field name is at most this many characters.
constexpr std::size_t field_name_room = 100;
// The gloss reading that stands for "no gloss" in Gloss20.
constexpr std::uint8_t no_gloss = 128;

// Codes of the packed instrument parameters; position 0 is "none" or "unknown".
constexpr std::array<const char*, 9> aperture_names = {
    "", "XUSAV", "USAV", "SAV", "MAV", "XLAV", "LAV", "Small trap", "Large trap"};
// This table shares its index with UV_texts; the written code is the position of the matching
// value, and 0 when nothing matches.
constexpr std::array<std::int32_t, 5> UV_codes = {2147483647, 100, 400, 420, 460};
constexpr std::array<const char*, 5> UV_texts = {"", "UV included", "UV excluded", "UV 420 nm cut",
                                                 "UV 460 nm cut"};
constexpr std::array<const char*, 4> geometry_names = {"", "d/8\xC2\xB0", "45/0", "Normal"};
constexpr std::array<const char*, 3> specular_names = {"", "SCI", "SCE"};
// The packed parameters: 16 bytes after a two-character prefix.
constexpr std::size_t parameter_bytes = 16;
constexpr std::size_t kind_byte = 7; // from 0: hexadecimal characters 17 and 18 counted from 1

// Holds the announced colour count together with the whole file text, so the reader parses the
// text the gate already read.
struct counted {
    std::uint32_t count = 0;
    std::string text;
};

// Strips blanks, tabs and carriage returns from both ends, but leaves line feeds in place.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

file_stream memory_stream(const std::string& text, std::string_view name) {
    return file__open_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        std::string(name));
}

// This gate is shared by the test and the read. It fails for a wrong extension, a missing
// field-list file, a file that cannot be read, or no number after TOTALSETS.
std::optional<counted> exp_text(std::string_view path) {
    if (!colour_file_support__is_file_with_extension(path, "exp") ||
        !file__exists(exp_file__field_list_path(path)))
        return std::nullopt;
    std::optional<std::string> text = colour_file_support__read_text(path);
    if (!text)
        return std::nullopt;
    file_stream stream = memory_stream(*text, path);
    std::uint32_t count = 0;
    if (!text_file__read_word_unsigned(stream, "TOTALSETS", count))
        return std::nullopt;
    return counted{count, std::move(*text)};
}

// The field names are the tokens that follow the words Fields and ColorSample, in order. Any
// failure gives an empty list, which the reader treats as a missing field list.
std::vector<std::string> read_field_list(std::string_view path) {
    std::vector<std::string> fields;
    const std::string exq = exp_file__field_list_path(path);
    const std::optional<std::string> text = colour_file_support__read_text(exq);
    if (!text)
        return fields;
    file_stream stream = memory_stream(*text, exq);
    if (!text_file__find_word(stream, "Fields") || !text_file__find_word(stream, "ColorSample"))
        return fields;
    std::string token;
    while (text_file__read_token(stream, token, field_name_room))
        fields.push_back(token);
    return fields;
}

// ---- A colour line to a colour ------------------------------------------------------------------

// The fields of one colour line: each field name with its text, in the order of the field list.
using colour_fields = std::vector<std::pair<std::string, std::string>>;

// Compares through toupper on unsigned char, so 'label' matches 'Label' and no negative char
// reaches toupper.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The text of the first field of that name (letter case ignored); none when the line lacks it.
std::optional<std::string> field(const colour_fields& fields, std::string_view name) {
    for (const auto& [key, text] : fields)
        if (same_name(key, name))
            return text;
    return std::nullopt;
}

// `count` hexadecimal digits from `at`; none when they are not all there.
std::optional<std::uint32_t> hex_at(std::string_view text, std::size_t at, std::size_t count) {
    // The range check comes first so from_chars never reads past the text. For "0x1A", at 2 and
    // count 2 give 26; "0x1G" fails because parsing stops short of the end.
    if (at + count > text.size())
        return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text.data() + at + count;
    const auto [stop, error] = std::from_chars(text.data() + at, end, value, 16);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// A gloss reading: the hexadecimal byte after the two-character prefix; 0 when missing.
std::uint32_t gloss_reading(const std::optional<std::string>& text) {
    // "0x50" gives 80; a missing field, a field that is too short, or non-hex digits give 0.
    return text ? hex_at(*text, 2, 2).value_or(0) : 0;
}

// Picks one of the three readings by fixed bands; a Gloss20 of 128 means no gloss. For example,
// 85=0, 60=45 and 20=12 fall in the 10..70 band and give 45 at 60 degrees. 85=30, 60=5 and 20=12
// give 30 at 85 degrees. When all three readings are 0, no gloss is set.
void set_gloss(colour& c, std::uint32_t g85, std::uint32_t g60, std::uint32_t g20) {
    auto set = [&c](std::int32_t geometry, std::uint32_t reading) {
        c.gloss = colour_gloss{geometry, static_cast<float>(reading)};
    };
    if (g20 == no_gloss)
        return;
    // When both the 20 and 60 readings are 0, only an 85 reading can set a gloss.
    if (g20 == 0 && g60 == 0) {
        if (g85 != 0)
            set(85, g85);
    } else if (g60 < 10) {
        if (g85 != 0)
            set(85, g85);
        else if (g60 != 0)
            set(60, g60);
        else
            set(20, g20);
    } else if (g60 <= 70) {
        set(60, g60);
    } else if (g20 != 0) {
        set(20, g20);
    } else {
        set(60, g60);
    }
}

// A code beyond the table gives the empty name instead of reading past the end of the array.
template <std::size_t n>
const char* table_entry(const std::array<const char*, n>& table, std::uint32_t code) {
    return code < n ? table[code] : "";
}

// The curve source and measurement details the packed parameters describe.
void set_source(colour& c, const std::optional<std::string>& parameters) {
    // The number and text are cleared first, so each branch below sets only what its kind needs.
    spectral_curve& curve = c.curve;
    curve.source_number = 0;
    curve.source_text.clear();
    // Without a SpefoParms field the curve counts as designed, with an unknown designer.
    if (!parameters) {
        curve.source_kind = curve_source_designed;
        curve.source_text = "<Unknown>";
        return;
    }
    std::array<std::uint32_t, parameter_bytes> bytes{};
    // Byte i is read from characters 2+2i and 3+2i after the two-character prefix, so byte 7 sits
    // at characters 16 and 17. A byte that cannot be read counts as 0.
    for (std::size_t i = 0; i < parameter_bytes; ++i)
        bytes[i] = hex_at(*parameters, 2 + 2 * i, 2).value_or(0);
    // A kind byte that cannot be read leads to the measured branch, as does any kind other than
    // synthetic or designed.
    const bool has_kind = hex_at(*parameters, 2 + 2 * kind_byte, 2).has_value();
    if (has_kind && bytes[kind_byte] == exp_kind_synthetic) {
        curve.source_kind = curve_source_synthetic;
        // Bytes 8 to 11 form the generator number, most significant byte first: 00 00 01 2C gives
        // 300.
        curve.source_number = bytes[8] << 24 | bytes[9] << 16 | bytes[10] << 8 | bytes[11];
        return;
    }
    if (has_kind && bytes[kind_byte] == exp_kind_designed) {
        curve.source_kind = curve_source_designed;
        curve.source_text = "<Unknown>";
        return;
    }
    curve.source_kind = curve_source_measured;
    // Byte 0 is the instrument code. Bytes 1 to 5 give the aperture, UV, geometry, specular
    // component and area codes.
    curve.source_number = bytes[0];
    colour_details& d = c.details;
    d.kind = details_measurement;
    d.aperture_name = table_entry(aperture_names, bytes[1]);
    // A UV code outside the value table falls back to the table's entry 0.
    d.UV = bytes[2] < UV_codes.size() ? UV_codes[bytes[2]] : UV_codes[0];
    d.geometry = table_entry(geometry_names, bytes[3]);
    d.specular = table_entry(specular_names, bytes[4]);
    // The measurement text: model, aperture and area, geometry, specular component, UV.
    std::string text = bytes[0] < measurement_instrument_models.size()
                           ? measurement_instrument_models[bytes[0]]
                           : measurement_instrument_models[0];
    // Aperture code 4 with area byte 9 gives "MAV 9 mm"; area byte 9 with no aperture name gives
    // "9 mm".
    std::string aperture = d.aperture_name;
    if (bytes[5] != 0)
        aperture.append(aperture.empty() ? "" : " ").append(std::to_string(bytes[5])).append(" mm");
    // Empty parts are left out, so the text is the model followed only by the non-empty parts,
    // each after ", ".
    for (const std::string& part :
         {aperture, d.geometry, d.specular, std::string(table_entry(UV_texts, bytes[2]))})
        if (!part.empty())
            text += ", " + part;
    curve.source_text = text;
}

// The Spectrum values in percent: factors separated by "," between an opening and a closing
// character. None when there is no value or one is not a finite number.
std::optional<std::vector<float>> spectrum_values(std::string_view text) {
    // After trimming, the first and last characters are dropped whatever they are: "(0.1,0.25)"
    // leaves "0.1,0.25", which gives 10 and 25 percent. Fewer than 3 characters leave nothing
    // inside.
    text = trim(text);
    if (text.size() < 3)
        return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::vector<float> values;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        std::string_view item =
            trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        // from_chars rejects a leading '+', so it is removed here; a '-' stays and parses.
        if (!item.empty() && item.front() == '+')
            item.remove_prefix(1);
        float value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // The whole spectrum is refused for an empty item (as in "(0.1,,0.2)"), trailing
        // characters after a number, inf or nan, or more than colour_file_most_points values.
        if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
            !std::isfinite(value) ||
            values.size() >= static_cast<std::size_t>(colour_file_most_points))
            return std::nullopt;
        values.push_back(value * 100.0f);
        // The last item, with no comma after it, ends the list.
        if (comma == std::string_view::npos)
            return values;
        start = comma + 1;
    }
}

// The colour of one line's fields; none, with the reason, when they give none.
std::optional<timed_colour> colour_of(const colour_fields& list, std::string& reason) {
    // Spectrum is required: without usable values there is no colour, and the number of values
    // fixes the curve's point count.
    const std::optional<std::string> spectrum = field(list, "Spectrum");
    const std::optional<std::vector<float>> values =
        spectrum ? spectrum_values(*spectrum) : std::nullopt;
    if (!values) {
        reason = "Spectrum missing, or a value that is not a number";
        return std::nullopt;
    }
    const auto points = static_cast<std::int32_t>(values->size());
    // SpecDescr is "0x" followed by three 4-digit hex words: points, first wavelength and step.
    // Any word that cannot be read makes the description absent.
    std::optional<std::uint32_t> described[3];
    if (const std::optional<std::string> text = field(list, "SpecDescr"))
        for (std::size_t i = 0; i < 3; ++i)
            described[i] = hex_at(trim(*text), 2 + 4 * i, 4);
    // A description of 3, 0, 0 is the mark spec_description writes when a curve has no grid to
    // state, so here it counts as absent.
    const bool has_description = described[0] && described[1] && described[2] &&
                                 !(*described[0] == 3 && *described[1] == 0 && *described[2] == 0);
    timed_colour result;
    colour& c = result.value;
    if (has_description) {
        // A usable description must agree with the values. "0x001001900014" announces 16 points
        // from 400 every 20 nm and is accepted only with 16 values. A step of 0, or one above
        // colour_file_largest_step, is refused.
        if (static_cast<std::int32_t>(*described[0]) != points || *described[2] < 1 ||
            *described[2] > static_cast<std::uint32_t>(colour_file_largest_step)) {
            reason = "SpecDescr announces " + std::to_string(*described[0]) + " points every " +
                     std::to_string(*described[2]) + " nm for " + std::to_string(points) +
                     " values";
            return std::nullopt;
        }
        c = colour__build_curve(curve_source_designed, points,
                                static_cast<std::int32_t>(*described[1]),
                                static_cast<std::int32_t>(*described[2]));
    } else {
        // Without a grid, the curve is built from the point count alone.
        c = colour__build_curve_by_points(curve_source_designed, points);
    }
    std::copy(values->begin(), values->end(), c.curve.data.begin());
    // This runs after the build, so the designed source set there is replaced by what SpefoParms
    // says.
    set_source(c, field(list, "SpefoParms"));

    // The name is the text between the first and last double quote when there are two quotes,
    // otherwise the trimmed field: "\"Navy\"" gives Navy. An empty result leaves the colour
    // unnamed.
    if (const std::optional<std::string> label = field(list, "Label")) {
        std::string_view name = trim(*label);
        const std::size_t open = name.find('"');
        const std::size_t close = name.rfind('"');
        if (open != std::string_view::npos && close > open)
            name = name.substr(open + 1, close - open - 1);
        if (!name.empty())
            c.name = std::string(name);
    }
    // A missing ModiTime means now; a ModiTime that is present but cannot be converted rejects the
    // colour.
    const std::optional<std::string> time_text = field(list, "ModiTime");
    const std::optional<std::uint32_t> time = time_text
                                                  ? colour_file_support__time(*time_text)
                                                  : static_cast<std::uint32_t>(std::time(nullptr));
    // The current-time branch always has a value, so when this is empty the ModiTime text is
    // present and can be quoted.
    if (!time) {
        reason = "ModiTime " + *time_text + " lies beyond 32 bits";
        return std::nullopt;
    }
    result.time = *time;
    // A missing gloss field reads as 0, so a line without gloss fields gets no gloss unless 85 or
    // 60 is non-zero.
    set_gloss(c, gloss_reading(field(list, "Gloss85")), gloss_reading(field(list, "Gloss60")),
              gloss_reading(field(list, "Gloss20")));
    return result;
}

// ---- Writing ----------------------------------------------------------------------------------

std::string hex_byte(std::uint32_t value) {
    // Gives two hex digits after "0x", the form gloss_reading parses: 128 gives "0x80".
    return "0x" + text__hex8(static_cast<std::uint8_t>(value));
}

template <std::size_t n>
std::uint32_t code_of(const std::array<const char*, n>& table, std::string_view text) {
    // The search starts at 1 because position 0 is the "none" entry; a text that matches nothing
    // gives 0.
    for (std::size_t i = 1; i < n; ++i)
        if (text == table[i])
            return static_cast<std::uint32_t>(i);
    return 0;
}

// Mirrors set_source. Synthetic stores its number in bytes 8..11, high byte first, and every
// non-measured kind other than synthetic is written as designed. Measured writes the instrument
// code and, for measurement details, the optical codes. All other bytes stay 0.
std::string packed_parameters(const colour& c) {
    std::array<std::uint32_t, parameter_bytes> bytes{};
    const spectral_curve& curve = c.curve;
    if (curve.source_kind == curve_source_synthetic) {
        bytes[kind_byte] = exp_kind_synthetic;
        bytes[8] = curve.source_number >> 24 & 0xFF;
        bytes[9] = curve.source_number >> 16 & 0xFF;
        bytes[10] = curve.source_number >> 8 & 0xFF;
        bytes[11] = curve.source_number & 0xFF;
    } else if (curve.source_kind != curve_source_measured) {
        bytes[kind_byte] = exp_kind_designed;
    } else {
        bytes[kind_byte] = exp_kind_measured;
        const colour_details& d = c.details;
        // A stored instrument number inside the model table takes precedence; otherwise the model
        // is looked up by its name among the details.
        if (curve.source_number > 0 && curve.source_number < measurement_instrument_models.size())
            bytes[0] = curve.source_number;
        else
            bytes[0] = code_of(measurement_instrument_models, d.further[5]); // "CModel"
        if (d.kind == details_measurement) {
            bytes[1] = code_of(aperture_names, d.aperture_name);
            const auto* UV = std::find(UV_codes.begin() + 1, UV_codes.end(), d.UV);
            // The search starts at position 1, so the UV code is the value's position from 1 on; a
            // value that is not found gives 0.
            bytes[2] = UV == UV_codes.end() ? 0 : static_cast<std::uint32_t>(UV - UV_codes.begin());
            bytes[3] = code_of(geometry_names, d.geometry);
            bytes[4] = code_of(specular_names, d.specular);
            const std::int32_t area = text__to_integer(d.further[9].c_str()); // "CMeasArea"
            // The area is clamped to one byte: "300" writes 255 and a negative value writes 0.
            bytes[5] = static_cast<std::uint32_t>(std::clamp(area, 0, 255));
        }
    }
    // The result is "0x" followed by 32 hex digits, one pair per byte, at the offsets set_source
    // reads.
    std::string text = "0x";
    for (std::uint32_t byte : bytes)
        text += text__hex8(static_cast<std::uint8_t>(byte));
    return text;
}

// Gloss85, Gloss60 and Gloss20 as whole readings 0 .. 255; a colour without gloss (or with a
// geometry other than 85, 60 and 20 degrees) writes Gloss20 = 128, which reads back as none.
std::array<std::uint32_t, 3> gloss_bytes(const colour& c) {
    if (!c.gloss)
        return {0, 0, no_gloss};
    // The value is clamped to 0..255 and rounded to the nearest whole reading: 57.6 gives 58.
    const float rounded = std::nearbyint(std::clamp(c.gloss->value, 0.0f, 255.0f));
    // A NaN gloss passes through the clamp unchanged, so the finiteness check writes it as 0.
    auto reading = static_cast<std::uint32_t>(std::isfinite(rounded) ? rounded : 0.0f);
    switch (c.gloss->geometry) {
    case 85:
        return {reading, 0, 0};
    case 60:
        return {0, reading, 0};
    case 20:
        // 128 is the "no gloss" mark: the nearest other reading is written.
        return {0, 0, reading == no_gloss ? no_gloss - 1 : reading};
    default:
        return {0, 0, no_gloss};
    }
}

// An unnamed colour gets its position in five digits inside quotes: position 7 gives "F200007".
// ';' is replaced because it separates fields, and '"' because the reader cuts the label between
// the first and last quote.
std::string label_of(const colour& c, std::size_t position) {
    if (!c.name) {
        char generated[32];
        std::snprintf(generated, sizeof generated, "\"F2%05zu\"", position);
        return generated;
    }
    std::string name = colour_file_support__one_line(*c.name);
    std::replace(name.begin(), name.end(), ';', ',');
    std::replace(name.begin(), name.end(), '"', '\'');
    return "\"" + name + "\"";
}

// The grid is written only when the first wavelength fits 16 bits and the step is
// 1..colour_file_largest_step. Otherwise the 3, 0, 0 mark is written, which the reader ignores. 16
// points from 400 every 20 nm give "0x001001900014".
std::string spec_description(const spectral_curve& curve) {
    const bool fits = curve.first_wavelength >= 0 && curve.first_wavelength <= 0xFFFF &&
                      curve.wavelength_step_size >= 1 &&
                      curve.wavelength_step_size <= colour_file_largest_step;
    if (!fits)
        return "0x" + text__hex16(3) + text__hex16(0) + text__hex16(0);
    return "0x" + text__hex16(static_cast<std::uint16_t>(curve.points())) +
           text__hex16(static_cast<std::uint16_t>(curve.first_wavelength)) +
           text__hex16(static_cast<std::uint16_t>(curve.wavelength_step_size));
}

// The values follow the order of exp_fields: Label, ModiTime, RefTrans, the three gloss bytes,
// three zero bytes for SurfReflec and the Saunderson fields, SpefoParms, SpecDescr and Spectrum,
// each followed by "; ".
std::string colour_line(const colour_set_entry& entry, std::size_t position) {
    const colour& c = entry.value;
    const std::array<std::uint32_t, 3> gloss = gloss_bytes(c);
    std::string spectrum = "(";
    for (std::size_t i = 0; i < c.curve.data.size(); ++i) {
        if (i > 0)
            spectrum += ',';
        // Percent is turned back into factors, undoing the reader's factor of 100: 45 becomes
        // 0.45.
        spectrum += number__format(c.curve.data[i] / 100.0, 6, 0, true);
    }
    spectrum += ')';
    const std::string values[] = {label_of(c, position),
                                  std::to_string(entry.time),
                                  hex_byte(0),
                                  hex_byte(gloss[0]),
                                  hex_byte(gloss[1]),
                                  hex_byte(gloss[2]),
                                  hex_byte(0),
                                  hex_byte(0),
                                  hex_byte(0),
                                  packed_parameters(c),
                                  spec_description(c.curve),
                                  spectrum};
    std::string line = "NEXTSET ";
    for (const std::string& value : values)
        line += value + "; ";
    return line + "\n";
}

} // namespace

// The upper-case name is chosen only when it exists and the lower-case one does not, so the
// lower-case file wins when both exist.
std::string exp_file__field_list_path(std::string_view path) {
    const std::string base = path__strip_extension(path);
    const std::string upper = base + ".EXQ";
    return file__exists(upper) && !file__exists(base + ".exq") ? upper : base + ".exq";
}

bool exp_file__test(std::string_view path, std::uint32_t& count) {
    const std::optional<counted> text = exp_text(path);
    count = text ? text->count : 0;
    return text.has_value();
}

std::optional<colour_set> exp_file__read(std::string_view path, bool) {
    const std::optional<counted> text = exp_text(path);
    if (!text) {
        colour_file_support__one_step_progress("Reading 'exp' File");
        return std::nullopt;
    }
    // The progress is sized by the announced count, which the file may not actually reach.
    colour_file_progress progress("Reading 'exp' File Colours", text->count);
    colour_set set = colour_set__create();
    const std::vector<std::string> fields = read_field_list(path);
    file_stream stream = memory_stream(text->text, path);
    std::uint32_t count = 0;
    // Parsing restarts from the top of the text: TOTALSETS is read again, and the stream moves
    // past the "SET ColorSample" header to the first colour line.
    if (fields.empty() || !text_file__read_word_unsigned(stream, "TOTALSETS", count) ||
        !text_file__find_word(stream, "SET") || !text_file__find_word(stream, "ColorSample")) {
        // The progress is advanced by the whole announced count at once, capped at INT32_MAX for
        // the signed step.
        progress__advance(
            static_cast<std::int32_t>(std::min<std::uint32_t>(text->count, INT32_MAX)));
        warning__report_detail(read_function, "field list or colour header missing", path);
        return std::nullopt;
    }
    // The loop is bounded by the count read here, but an EXPORTOK line ends it earlier; nothing is
    // reserved by the count.
    for (std::uint32_t number = 1; number <= count; ++number) {
        // Comments and blanks before the line are passed over.
        for (;;) {
            // Comments and whitespace are skipped so that line_start is the start of the actual
            // line; the first non-blank character is pushed back.
            text_file__skip_comments(stream);
            const int c = std::fgetc(stream.handle());
            if (c == EOF)
                break;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                std::ungetc(c, stream.handle());
                break;
            }
        }
        const std::uint64_t line_start = file__position(stream);
        std::string line = text_file__read_line(stream);
        const std::string_view content = trim(line);
        const std::string where = std::string(path) + " colour " + std::to_string(number);
        // Only lines starting with "NEXTSET" are colours. An EXPORTOK line ends the colours, and
        // the stream is moved back to that line so the check after the loop still finds the word.
        if (content.substr(0, 7) != "NEXTSET") {
            if (content.find("EXPORTOK") != std::string_view::npos) {
                file__set(stream, line_start);
                break;
            }
            warning__report_detail(read_function, "colour line missing", where);
            return std::nullopt;
        }
        colour_fields list;
        // The data starts after the 8 characters of "NEXTSET ". The k-th ';'-separated item gets
        // the k-th field name; extra items are ignored and missing fields stay absent. For
        // example, "NEXTSET \"A\"; 17;" gives the Label "\"A\"" and the ModiTime "17".
        const std::string_view data = content.substr(std::min<std::size_t>(content.size(), 8));
        std::size_t start = 0;
        for (std::size_t f = 0; f < fields.size() && start <= data.size(); ++f) {
            const std::size_t end = std::min(data.find(';', start), data.size());
            list.emplace_back(fields[f], trim(data.substr(start, end - start)));
            start = end + 1;
        }
        std::string reason;
        // A line that gives no colour only skips itself, and reading goes on with the next line.
        if (std::optional<timed_colour> entry = colour_of(list, reason))
            colour_set__add(set, entry->value, entry->time, {}, {}, true);
        else
            warning__report_detail(read_function, "colour skipped: " + reason, where);
        progress__step();
    }
    // The end word is required even after all announced colours; without it, no colour read so far
    // is returned.
    if (!text_file__find_word(stream, "EXPORTOK")) {
        warning__report_detail(read_function, "EXPORTOK missing", path);
        return std::nullopt;
    }
    if (set.entries.empty()) {
        warning__report_detail(read_function, "no colour read", path);
        return std::nullopt;
    }
    return set;
}

bool exp_file__write(std::string_view path, const colour_set& set) {
    // Both targets are checked before any file is opened, so a refusal here leaves both files as
    // they were.
    const std::string exq = exp_file__field_list_path(path);
    if (!path__has_text(path) || set.entries.empty() || !file__is_writable(path) ||
        !file__is_writable(exq) ||
        !colour_file_support__check_writable_colours(set, write_function))
        return false;
    try {
        file_replacement fields_out(exq, write_function);
        std::string names;
        for (const char* name : exp_fields)
            names += std::string(names.empty() ? "" : ", ") + name;
        // `ok` gates both the data write and the commits: a failed field-list line skips writing
        // the data and prevents either file from being committed.
        bool ok = text_file__write_line(fields_out.stream(), "[Fields]") &&
                  text_file__write_line(fields_out.stream(), "ColorSample= " + names);

        file_replacement data_out(path, write_function);
        // The data text is built in memory with line feeds only and written in one call, whereas
        // the field list is written line by line.
        std::string data = "TOTALSETS " + std::to_string(set.entries.size()) + "\n\n";
        data += "SET ColorSample\n";
        std::size_t position = 1;
        for (const colour_set_entry& entry : set.entries)
            data += colour_line(entry, position++);
        data += "\nEXPORTOK\n";
        ok = ok && file__write_bytes(data_out.stream(), data);
        return ok && fields_out.commit() && data_out.commit();
    } catch (const E_tanagrin_error&) {
        // Already told; the targets are as they were.
        return false;
    }
}
