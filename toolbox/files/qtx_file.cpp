/*
 * Reads and writes QTX files: one standard section followed by batch sections, each of "key=value"
 * lines. Reading loads the whole stream, splits it into lines, finds the section headers and feeds
 * each section's lines to a section_fields; section_colour turns those fields into a timed colour,
 * with set_gloss and set_source filling gloss and instrument details and the raw fields kept so a
 * later write can repeat them. read_qtx collects the standard and every batch, and the public
 * readers either warn and clear or report an error. Writing checks every colour first, then writes
 * each section through section_writer into a file_replacement that is committed only when every
 * line was written.
 */
#include "toolbox/files/qtx_file.h"

#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/files/colour_file_support.h"
#include "toolbox/files/measurement_text.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/foundation/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* read_function = "qtx_file__read_qtx_colours";
constexpr const char* write_function = "colour__write_qtx_colours";
// The property word the QTX reader gives the attributes of a section.
constexpr std::int32_t qtx_properties = 2;
// Gloss geometry codes of the file, 1 to 3, and the angles in degrees they stand for.
constexpr std::int32_t gloss_angles[] = {85, 60, 20};

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps, so a prefix longer than the text never matches.
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trim_blanks(std::string_view text) {
    // Only blanks and tabs are trimmed; an all-blank text gives empty.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// ---- Reading ----------------------------------------------------------------------------------

// The file's lines without their line breaks (LF or CR LF).
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final line break adds no empty line, since the loop ends when start reaches the end; empty
    // lines between breaks are kept, and a lone CR is no break.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct section_header {
    bool standard = false;
    std::string value; // the text after the section word up to "]"
};

// A header is a line whose first non-blank character is "[" and which holds a section word; the
// word found first in the line decides. Field lines never start with "[", so a name holding a
// section word stays a name.
std::optional<section_header> header_of(std::string_view line) {
    const std::string_view content = trim_blanks(line);
    if (content.empty() || content.front() != '[')
        return std::nullopt;
    const std::size_t standard = content.find(qtx_key::standard_section);
    const std::size_t batch = content.find(qtx_key::batch_section);
    if (standard == std::string_view::npos && batch == std::string_view::npos)
        return std::nullopt;
    section_header header;
    // A missing word is npos, larger than any position, so with one word present that word decides
    // and with both the earlier one does.
    header.standard = standard < batch;
    const std::size_t after = header.standard
                                  ? standard + std::string_view(qtx_key::standard_section).size()
                                  : batch + std::string_view(qtx_key::batch_section).size();
    std::string_view value = content.substr(after);
    // Without a "]" the value runs to the end of the line.
    value = value.substr(0, value.find(']'));
    header.value = std::string(trim_blanks(value));
    return header;
}

// One section's fields: looked up by key through an attribute list (so that a repeated key keeps
// its first value, with a warning), and kept in file order for the colour's QTX fields.
class section_fields {
public:
    section_fields(const section_header& header, std::string_view prefix) : prefix_(prefix) {
        // The header value is entered in the list under the section word but not in raw_, so it is
        // not among the colour's QTX fields, and a field line with the same key clashes with it.
        list_.add_attribute(header.standard ? qtx_key::standard_section : qtx_key::batch_section,
                            C_attribute_value(std::string_view(header.value)), "", qtx_properties);
    }

    void add_line(std::string_view line) {
        // Only the first separator splits, so a value may hold more separators; the key is trimmed
        // but the value keeps its blanks.
        const std::size_t equals = line.find(qtx_key::separator);
        if (equals == std::string_view::npos)
            return;
        const std::string_view key = trim_blanks(line.substr(0, equals));
        const std::string_view value = line.substr(equals + 1);
        if (key.empty())
            return;
        try {
            list_.add_attribute(key, C_attribute_value(value), "", qtx_properties);
        } catch (const E_object_already_exists& clash) {
            warning__report("add",
                            "caught E_object_already_exists(" + clash.text() + ")... rethrown...");
            // Returning before raw_ is extended keeps raw_ free of repeated keys, matching the
            // first values the list holds.
            return;
        }
        raw_.emplace_back(key, value);
    }

    // The value of prefix + name; none when the section lacks it.
    std::optional<std::string> get(std::string_view name) const {
        // Fields are stored under their full key, so a lookup adds the section's prefix to the
        // bare name.
        const std::string key = prefix_ + std::string(name);
        if (!list_.contains(key))
            return std::nullopt;
        return list_.find_attribute(key, true).as_string();
    }
    std::string text(std::string_view name, std::string_view absent = "") const {
        return get(name).value_or(std::string(absent));
    }
    std::int32_t integer(std::string_view name) const {
        const std::optional<std::string> value = get(name);
        // A missing field reads as 0, which section_colour refuses for the point count and step.
        return value ? text__to_integer(value->c_str()) : 0;
    }

    // Fields and data are two parallel lists joined by the same delimiter; lines "A=1" and "B=2"
    // give fields "A", delimiter, "B", data "1", delimiter, "2" and count 2. QTX_field splits them
    // back in step.
    colour_QTX_extra extra() const {
        colour_QTX_extra extra;
        extra.delimiter = qtx_fields_delimiter;
        for (std::size_t i = 0; i < raw_.size(); ++i) {
            if (i > 0) {
                extra.fields += qtx_fields_delimiter;
                extra.data += qtx_fields_delimiter;
            }
            extra.fields += raw_[i].first;
            extra.data += raw_[i].second;
        }
        extra.count = static_cast<std::int32_t>(raw_.size());
        return extra;
    }

private:
    std::string prefix_;
    C_attribute_list list_;
    // Key and value pairs in file order, one per key that was accepted.
    std::vector<std::pair<std::string, std::string>> raw_;
};

// A number of the file; what does not read as a finite number counts as 0.
float value_of(std::string_view text) {
    const std::string copy(trim_blanks(text));
    const float value = text__to_float(copy.c_str());
    // Non-finite readings such as infinity become 0 so the curve holds only finite values.
    return std::isfinite(value) ? value : 0.0f;
}

// The first `wanted` comma-separated values of an R line and the number of values the line holds,
// counted up to one past colour_file_most_points; the empty text after the last comma is no value.
struct reflectance_line {
    std::vector<float> values;
    std::size_t count = 0;
};

reflectance_line reflectance_values(std::string_view text, std::size_t wanted) {
    reflectance_line line;
    constexpr auto most = static_cast<std::size_t>(colour_file_most_points);
    // Counting stops at most + 1 values, enough for the caller to see the limit was passed without
    // reading the whole line.
    for (std::size_t start = 0; start < text.size() && line.count <= most;) {
        // A missing comma is treated as one at the end of the text.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        start = comma + 1;
        // A blank after the last comma, as in "1,2, ", is no value, giving count 2; blank items
        // between commas still count.
        if (comma == text.size() && trim_blanks(item).empty())
            break;
        if (line.values.size() < wanted)
            line.values.push_back(value_of(item));
        ++line.count;
    }
    return line;
}

// The text between the first "[" and the next "]" (or the end).
std::string bracketed(std::string_view text) {
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos)
        return {};
    const std::string_view inside = text.substr(open + 1);
    return std::string(inside.substr(0, inside.find(']')));
}

// Decides the kind of source: a synthetic or keyboard marker at the start of the instrument type,
// else of the serial number, otherwise a measurement described by the instrument and parameter
// texts.
void set_source(colour& c, const section_fields& fields) {
    const std::string instrument = fields.text(qtx_key::instrument_type, qtx_key::unknown);
    const std::string serial = fields.text(qtx_key::serial_number, qtx_key::unknown);
    auto names_source = [](const std::string& text) {
        return starts_with(text, qtx_key::synthetic_source) ||
               starts_with(text, qtx_key::keyboard_source);
    };
    const std::string* source = names_source(instrument) ? &instrument
                                : names_source(serial)   ? &serial
                                                         : nullptr;
    if (source && starts_with(*source, qtx_key::synthetic_source)) {
        const std::string generator = bracketed(*source);
        c.curve.source_kind = curve_source_synthetic;
        c.curve.source_number = static_cast<std::uint32_t>(text__to_integer(generator.c_str()));
        return;
    }
    if (source) {
        // "type,points"; without a comma the whole text is the type and the curve's points count.
        const std::string details = bracketed(*source);
        // The last comma splits, so "a,b,30" gives type "a,b" and 30 points; without a comma
        // substr(0, npos) keeps the whole text.
        const std::size_t comma = details.rfind(',');
        c.details.kind = details_keyboard;
        c.details.keyboard_type = details.substr(0, comma);
        c.details.keyboard_points = comma == std::string::npos
                                        ? c.curve.points()
                                        : text__to_integer(details.substr(comma + 1).c_str());
        return;
    }
    const std::string parameters = fields.text(qtx_key::parameters);
    // The same combination measured_instrument_type checks against when it writes, so added words
    // are found again here.
    const std::string instrument_text = instrument + " " + parameters;
    // The instrument text is the measurement text; it names the instrument model.
    if (instrument != qtx_key::unknown)
        c.curve.source_text = instrument;
    c.curve.source_number = measurement_text__instrument_number(instrument);
    colour_details& d = c.details;
    d.kind = details_measurement;
    d.aperture_name = measurement_text__aperture_name(instrument_text);
    d.UV = measurement_text__UV(instrument_text);
    d.specular = measurement_text__specular(instrument_text);
    d.big_long_string = parameters;
    d.further = colour__parse_measurement_parameters(parameters);
    d.geometry = measurement_text__geometry(fields.text(qtx_key::viewing));
    if (d.geometry.empty())
        d.geometry = measurement_text__geometry(d.further[7]); // "CGeometry"
}

void set_gloss(colour& c, const section_fields& fields) {
    // Read before any is used, so a section with none of the four gloss fields leaves the colour's
    // gloss untouched.
    const auto code = fields.get(qtx_key::gloss_geometry);
    const auto angle = fields.get(qtx_key::gloss_adjusted_geometry);
    const auto text = fields.get(qtx_key::gloss);
    const auto value = fields.get(qtx_key::gloss_value);
    if (!code && !angle && !text && !value)
        return;
    colour_gloss gloss;
    if (angle) {
        // The adjusted angle wins over the code; codes 1 to 3 become angles, any other code is
        // kept as the angle.
        gloss.geometry = text__to_integer(angle->c_str());
    } else if (code) {
        const std::int32_t n = text__to_integer(code->c_str());
        gloss.geometry = n >= 1 && n <= 3 ? gloss_angles[n - 1] : n;
    }
    if (value)
        gloss.value = value_of(*value);
    else if (text)
        gloss.value = value_of(*text);
    c.gloss = gloss;
}

// The colour of a section, or none with the reason when the section gives none: no valid point
// count and step, a grid or time stamp beyond what a colour holds, fewer reflectance values than
// points, or far more values than any curve has.
std::optional<timed_colour> section_colour(const section_fields& fields, std::string& failure) {
    // The checks run in this order and the first failure is the reason given.
    const std::int32_t points = fields.integer(qtx_key::points);
    const std::int32_t step = fields.integer(qtx_key::interval);
    // Read as 64 bits so a large value fails the range check instead of wrapping.
    const std::int64_t first = text__to_integer_64(fields.text(qtx_key::low).c_str());
    if (points <= 0 || step <= 0) {
        failure = "section without a valid point count and step";
        return std::nullopt;
    }
    if (points > colour_file_most_points || step > colour_file_largest_step) {
        failure = std::to_string(points) + " points every " + std::to_string(step) +
                  " nm: at most " + std::to_string(colour_file_most_points) +
                  " points and a step of at most " + std::to_string(colour_file_largest_step) +
                  " nm";
        return std::nullopt;
    }
    if (first < 0 || first > colour_file_largest_wavelength) {
        failure = "first wavelength " + std::to_string(first) + " nm outside 0 .. " +
                  std::to_string(colour_file_largest_wavelength) + " nm";
        return std::nullopt;
    }
    // Only `points` values are kept; a line with more values than points but within the limit is
    // accepted and the extra values ignored.
    const reflectance_line R =
        reflectance_values(fields.text(qtx_key::reflectance), static_cast<std::size_t>(points));
    if (R.count > static_cast<std::size_t>(colour_file_most_points)) {
        failure = "an R line of more than " + std::to_string(colour_file_most_points) +
                  " values for " + std::to_string(points) + " points";
        return std::nullopt;
    }
    if (R.count < static_cast<std::size_t>(points)) {
        failure = "fewer reflectance values than points (" + std::to_string(R.count) + " for " +
                  std::to_string(points) + ")";
        return std::nullopt;
    }
    const std::optional<std::string> time_text = fields.get(qtx_key::date_time);
    // A missing time stamp means now; one present but not convertible refuses the section.
    const std::optional<std::uint32_t> time = time_text
                                                  ? colour_file_support__time(*time_text)
                                                  : static_cast<std::uint32_t>(std::time(nullptr));
    if (!time) {
        failure = "time stamp " + std::string(trim_blanks(*time_text)) + " beyond 32 bits";
        return std::nullopt;
    }
    timed_colour result;
    result.time = *time;
    colour& c = result.value;
    // The curve is built before the source is set, since a keyboard source without a point count
    // takes the curve's points.
    c = colour__build_curve(curve_source_measured, points, static_cast<std::int32_t>(first), step);
    std::copy(R.values.begin(), R.values.end(), c.curve.data.begin());
    if (std::string name = fields.text(qtx_key::name); !name.empty())
        c.name = std::move(name);
    set_gloss(c, fields);
    set_source(c, fields);
    c.QTX_extra = fields.extra();
    return result;
}

// Ends the progress it started however the reading ends.
class progress_scope {
public:
    // Finishing in the destructor also runs on early returns and exceptions; copying is deleted so
    // it runs once.
    progress_scope(const char* title, std::uint32_t steps) { progress__start(title, steps); }
    ~progress_scope() { progress__finish(); }
    progress_scope(const progress_scope&) = delete;
    progress_scope& operator=(const progress_scope&) = delete;
};

// ---- Writing ----------------------------------------------------------------------------------

// The shortest decimal text that reads back as the same float, without an exponent.
std::string number_text(float value) {
    char buffer[64];
    // Without a precision to_chars gives the shortest fixed text that reads back exactly, e.g.
    // 0.1f as "0.1"; a failure writes "0".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

// Always gives at least one part: an empty text gives one empty part and "a,,b" with "," gives
// "a", "" and "b". The delimiter must not be empty, or the loop never advances.
std::vector<std::string_view> split(std::string_view text, std::string_view delimiter) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(delimiter, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + delimiter.size();
    }
}

// The value of one of the colour's own QTX fields (either prefix); none when it has no such field.
std::optional<std::string> QTX_field(const colour& c, std::string_view name) {
    // An empty delimiter is refused here because split could not advance on it.
    if (!c.QTX_extra || c.QTX_extra->delimiter.empty())
        return std::nullopt;
    const std::vector<std::string_view> fields = split(c.QTX_extra->fields, c.QTX_extra->delimiter);
    const std::vector<std::string_view> data = split(c.QTX_extra->data, c.QTX_extra->delimiter);
    // Pairs past the shorter list are ignored; either prefix matches, so a field read from a batch
    // section is found when the colour is written as the standard.
    for (std::size_t i = 0; i < fields.size() && i < data.size(); ++i)
        for (std::string_view prefix : {qtx_key::standard_prefix, qtx_key::batch_prefix})
            if (starts_with(fields[i], prefix) && fields[i].substr(prefix.size()) == name)
                return std::string(data[i]);
    return std::nullopt;
}

// The instrument text of a measured colour that carries none from a QTX file, such that the
// reader finds its measurement conditions again: the measurement text (else the model of the
// parameter text), the instrument model put first where the text does not name it first, and the
// words for the aperture, UV setting and specular component that the reader would not find in it
// and the parameter text as they are.
std::string measured_instrument_type(const colour& c) {
    const std::uint32_t number = c.curve.source_number;
    const colour_details& d = c.details;
    const bool measured = c.curve.source_kind == curve_source_measured;
    std::string text =
        measured && !c.curve.source_text.empty() ? c.curve.source_text : d.further[5]; // "CModel"
    // Puts the stored model first when the text names another model first: number 1 with text
    // "Ci7800 x" becomes "SF600 Ci7800 x", which the reader maps to 1 again.
    if (measured && number > 0 && number < measurement_instrument_models.size() &&
        measurement_text__instrument_number(text) != number)
        text = measurement_instrument_models[number] + (text.empty() ? "" : " " + text);
    auto add = [&text](const std::string& words) {
        if (!words.empty())
            text += (text.empty() ? "" : " ") + words;
    };
    if (d.kind == details_measurement) {
        // Recomputed at each call, so each check sees the words already added.
        auto read = [&] { return text + " " + d.big_long_string; };
        if (measurement_text__aperture_name(read()) != d.aperture_name)
            add(d.aperture_name);
        if (measurement_text__UV(read()) != d.UV)
            add(measurement_text__UV_words(d.UV));
        if (measurement_text__specular(read()) != d.specular)
            add(d.specular);
    }
    return text.empty() ? qtx_key::unknown : text;
}

std::string instrument_type(const colour& c) {
    // Precedence mirrors set_source: synthetic and keyboard markers first, then a field the colour
    // kept from a QTX file, then a text built from the measurement details.
    if (c.curve.source_kind == curve_source_synthetic)
        return std::string(qtx_key::synthetic_source) + "[" +
               std::to_string(c.curve.source_number) + "]";
    if (c.details.kind == details_keyboard)
        return std::string(qtx_key::keyboard_source) + "[" + c.details.keyboard_type + "," +
               std::to_string(c.details.keyboard_points) + "]";
    if (std::optional<std::string> field = QTX_field(c, qtx_key::instrument_type))
        return *field;
    return measured_instrument_type(c);
}

std::string serial_number(const colour& c) {
    if (std::optional<std::string> field = QTX_field(c, qtx_key::serial_number))
        return *field;
    const std::string& serial = c.details.further[6]; // "CSerial number"
    // The serial number from the parsed parameters when the colour kept no QTX field.
    return serial.empty() ? qtx_key::unknown : serial;
}

class section_writer {
public:
    // The prefix makes every key of the section a standard or a batch key, as the reader's
    // section_fields expects.
    section_writer(file_stream& stream, bool standard)
        : stream_(stream), prefix_(standard ? qtx_key::standard_prefix : qtx_key::batch_prefix) {}

    bool header(const char* word, std::size_t number) {
        std::string text(1, '[');
        text.append(word).append(" ").append(std::to_string(number)).append("]");
        return line(text);
    }
    bool text(const char* key, std::string_view value) {
        // Values are flattened to one line so a line break in a name cannot start a new field.
        return line(prefix_ + key + qtx_key::separator + colour_file_support__one_line(value));
    }
    bool number(const char* key, std::int64_t value) {
        // Numbers end with a comma, which the reader's integer parsing and the R line format both
        // tolerate.
        return line(prefix_ + key + qtx_key::separator + std::to_string(value) + ",");
    }
    // QTX lines end in a line feed alone, whatever the library's terminator for its own files.
    bool line(const std::string& text) { return file__write_bytes(stream_, text + "\n"); }

private:
    file_stream& stream_;
    std::string prefix_;
};

bool write_section(file_stream& stream, const timed_colour& entry, bool standard,
                   std::size_t number) {
    const colour& c = entry.value;
    const spectral_curve& curve = c.curve;
    section_writer out(stream, standard);
    // Fields are written in this order and the chain stops at the first failed write.
    bool ok = out.header(standard ? qtx_key::standard_section : qtx_key::batch_section, number) &&
              out.text(qtx_key::name, c.name.value_or("")) &&
              out.number(qtx_key::date_time, entry.time) &&
              out.number(qtx_key::points, curve.points()) &&
              out.number(qtx_key::interval, curve.wavelength_step_size) &&
              out.number(qtx_key::low, curve.first_wavelength);
    if (ok && c.details.kind == details_measurement)
        ok = out.text(qtx_key::viewing, c.details.geometry);
    if (ok && c.gloss) {
        const auto* angle =
            std::find(std::begin(gloss_angles), std::end(gloss_angles), c.gloss->geometry);
        // A gloss whose angle is not one of the three codes is not written at all.
        if (angle != std::end(gloss_angles)) {
            const std::string value = number_text(c.gloss->value);
            // The code is the index plus one: 60 is at index 1, so code 2.
            ok = out.number(qtx_key::gloss_geometry, angle - std::begin(gloss_angles) + 1) &&
                 out.number(qtx_key::gloss_adjusted_geometry, *angle) &&
                 out.text(qtx_key::gloss, value + " GU") && out.text(qtx_key::gloss_value, value);
        }
    }
    ok = ok && out.text(qtx_key::instrument_type, instrument_type(c)) &&
         out.text(qtx_key::serial_number, serial_number(c));
    if (ok) {
        std::string values;
        // Every value is followed by a comma; the reader drops the empty text after the last one.
        for (float value : curve.data)
            values += number_text(value) + ",";
        ok = out.text(qtx_key::reflectance, values);
    }
    if (ok && !c.details.big_long_string.empty())
        ok = out.text(qtx_key::parameters, c.details.big_long_string);
    return ok;
}

} // namespace

// Looks for either section word anywhere in the file, not only in headers; a library error while
// reading counts as not a QTX file.
bool qtx_file__is_qtx_file(std::string_view path) {
    if (!file__exists(path))
        return false;
    try {
        file_stream stream = file__open(path);
        const std::vector<std::uint8_t> bytes =
            file__read_bytes(stream, static_cast<std::size_t>(file__remaining(stream)));
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return text.find(qtx_key::standard_section) != std::string_view::npos ||
               text.find(qtx_key::batch_section) != std::string_view::npos;
    } catch (const E_tanagrin_error&) {
        return false;
    }
}

namespace {

// Why a file gives no colours: the message and the place it names.
struct read_failure {
    std::string message;
    std::string detail;
};

// Reads the standard and the batch sections after it into `colours`; none when they were read.
std::optional<read_failure> read_qtx(file_stream& stream, qtx_colours& colours) {
    // Cleared first so a failure never leaves colours from an earlier read.
    colours = qtx_colours{};
    const std::vector<std::uint8_t> bytes =
        file__read_bytes(stream, static_cast<std::size_t>(file__remaining(stream)));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<std::string_view> lines = split_lines(text);

    struct located_header {
        std::size_t line;
        section_header header;
    };
    std::vector<located_header> headers;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (std::optional<section_header> header = header_of(lines[i]))
            headers.push_back({i, std::move(*header)});
    auto where = [&](const located_header& located) {
        return "[" +
               std::string(located.header.standard ? qtx_key::standard_section
                                                   : qtx_key::batch_section) +
               " " + located.header.value + "] line " + std::to_string(located.line + 1);
    };
    // A section runs up to the next header or the end; lines before the first header belong to no
    // section.
    auto fields_of = [&](std::size_t h) {
        const section_header& header = headers[h].header;
        section_fields fields(header,
                              header.standard ? qtx_key::standard_prefix : qtx_key::batch_prefix);
        const std::size_t end = h + 1 < headers.size() ? headers[h + 1].line : lines.size();
        for (std::size_t i = headers[h].line + 1; i < end; ++i)
            fields.add_line(lines[i]);
        return fields;
    };

    // Batches count from the standard: sections before it are no batches of it.
    const auto standard = std::find_if(headers.begin(), headers.end(),
                                       [](const located_header& h) { return h.header.standard; });
    if (standard != headers.begin()) {
        std::string ignored = "sections before the standard ignored:";
        for (auto h = headers.begin(); h != standard; ++h)
            ignored += (h == headers.begin() ? " " : ", ") + where(*h);
        warning__report_detail(read_function, ignored, stream.path());
    }
    // A file of batches only warns above, listing them all, and then fails here.
    if (standard == headers.end())
        return read_failure{"standard missing", stream.path()};
    const auto first = static_cast<std::size_t>(standard - headers.begin());
    std::string failure;
    std::optional<timed_colour> standard_colour = section_colour(fields_of(first), failure);
    if (!standard_colour)
        return read_failure{"standard refused: " + failure, stream.path() + " " + where(*standard)};
    colours.standard = std::move(*standard_colour);

    // Second standard sections are not counted, matching the loop, which skips their progress
    // step.
    const auto batch_sections = static_cast<std::uint32_t>(std::count_if(
        standard + 1, headers.end(), [](const located_header& h) { return !h.header.standard; }));
    std::vector<qtx_batch> batches;
    {
        const progress_scope reading("Reading QTX colours", batch_sections);
        for (std::size_t h = first + 1; h < headers.size(); ++h) {
            const std::string place = stream.path() + " " + where(headers[h]);
            if (headers[h].header.standard) {
                warning__report_detail(read_function, "second standard section ignored", place);
                continue;
            }
            qtx_batch batch;
            // A failed batch is kept with its reason so batch k stays at index k - 1, as
            // qtx_file__read_colour expects.
            batch.colour = section_colour(fields_of(h), batch.failure);
            if (!batch.colour)
                warning__report_detail(read_function,
                                       "batch " + std::to_string(batches.size() + 1) +
                                           " gives no colour: " + batch.failure,
                                       place);
            batches.push_back(std::move(batch));
            progress__step();
        }
    }
    const progress_scope installing("Installing QTX colours",
                                    static_cast<std::uint32_t>(batches.size()));
    colours.batches.reserve(batches.size());
    for (qtx_batch& batch : batches) {
        colours.batches.push_back(std::move(batch));
        progress__step();
    }
    return std::nullopt;
}

} // namespace

bool qtx_file__read_qtx_colours(file_stream& stream, qtx_colours& colours) {
    const std::optional<read_failure> failure = read_qtx(stream, colours);
    if (!failure)
        return true;
    warning__report_detail(read_function, failure->message, failure->detail);
    // Clears the standard that may have been read before the failure.
    colours = qtx_colours{};
    return false;
}

bool qtx_file__read_qtx_colours(std::string_view path, qtx_colours& colours) {
    colours = qtx_colours{};
    // A missing file gives false without a warning.
    if (!file__exists(path))
        return false;
    file_stream stream = file__open(path);
    return qtx_file__read_qtx_colours(stream, colours);
}

std::optional<colour_set> qtx_file__read_colour_set(std::string_view path, bool first_only) {
    const progress_scope building("Building colour set from qtx file...", 2);
    qtx_colours colours;
    bool read = false;
    {
        const progress_scope reading("Reading 'qtx' File", 1);
        read = qtx_file__read_qtx_colours(path, colours);
        progress__step();
    }
    if (!read)
        return std::nullopt;
    colour_set set = colour_set__create();
    // With first_only only the standard is added.
    const std::size_t batches = first_only ? 0 : colours.batches.size();
    const progress_scope adding("Building colour set from qtx file...",
                                static_cast<std::uint32_t>(batches + 1));
    colour_set__add(set, colours.standard.value, colours.standard.time, {}, {}, true);
    progress__step();
    // A batch that gives no colour was told about when the file was read.
    for (std::size_t i = 0; i < batches; ++i) {
        // A batch that gives no colour adds nothing but still takes its progress step.
        if (const std::optional<timed_colour>& batch = colours.batches[i].colour)
            colour_set__add(set, batch->value, batch->time, {}, {}, true);
        progress__step();
    }
    return set;
}

timed_colour qtx_file__read_colour(std::string_view path, std::uint32_t index) {
    if (!file__exists(path))
        error__report_detail(read_function, "unable to open file", path);
    file_stream stream = file__open(path);
    qtx_colours colours;
    if (const std::optional<read_failure> failure = read_qtx(stream, colours))
        error__report_detail(read_function, failure->message, failure->detail);
    // Index 0 is the standard and index k is batch k.
    if (index == 0)
        return std::move(colours.standard);
    if (index > colours.batches.size())
        error__report_detail(read_function, "colour index past the last batch",
                             std::string(path) + " index " + std::to_string(index) + " of " +
                                 std::to_string(colours.batches.size()) + " batches");
    qtx_batch& batch = colours.batches[index - 1];
    if (!batch.colour)
        error__report_detail(
            read_function, "batch " + std::to_string(index) + " gives no colour: " + batch.failure,
            path);
    return std::move(*batch.colour);
}

void colour__write_qtx_colours(std::string_view path, const standard_and_batches& colours) {
    auto check = [](const timed_colour& entry, const std::string& which) {
        if (entry.value.kind != colour_reflectance)
            error__report_detail(write_function, "only reflectance colours can be written",
                                 which + " is " + colour__kind_name(entry.value.kind));
    };
    // Every colour is checked before the file is opened, so a refused colour leaves the old file
    // as it was.
    check(colours.standard, "the standard");
    for (std::size_t i = 0; i < colours.batches.size(); ++i)
        check(colours.batches[i], "batch " + std::to_string(i + 1));

    file_replacement out(path, write_function);
    // The standard is section 1 and the batches are numbered again from 1.
    bool ok = write_section(out.stream(), colours.standard, true, 1);
    for (std::size_t i = 0; ok && i < colours.batches.size(); ++i)
        ok = write_section(out.stream(), colours.batches[i], false, i + 1);
    // commit is attempted only when every section was written.
    if (!ok || !out.commit())
        error__report_detail(write_function, "unable to write file", path);
}
