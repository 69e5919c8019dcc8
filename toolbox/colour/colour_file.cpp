/*
 * Reads and writes a colour as a binary record, and turns its details, gloss and QTX extras into
 * bracketed attribute-list text and back. Writing runs write_record, then write_payload, then
 * write_curve for reflectance. Every field is chained with &&, so the first failed write stops the
 * rest and false is returned. Reading follows the same order: read_record tells the detailed form
 * from the older one by the first word, read_payload fills the kind's fields, and any details text
 * goes to colour__set_details_from_text. Nothing in a record gives its length, so write_payload
 * and read_payload must keep the same layout for every kind.
 */
#include "toolbox/colour/colour_file.h"

#include "toolbox/attributes/attribute_list.h"
#include "toolbox/attributes/attribute_text.h"
#include "toolbox/attributes/exceptions.h"
#include "toolbox/foundation/error.h"

namespace {

// The first word of the detailed form. An older record begins with the kind itself, and the reader
// tells the forms apart by whether that word reaches this value. A kind at or above it would be
// read as a detailed record.
constexpr std::uint32_t record_marker = 5001;
// Bit 24 of a curve's eighth header word. The reader tests only this bit of that word.
constexpr std::uint32_t bandpass_flag = 1u << 24;
// Fewer reflectance values than this cannot be a curve the library wrote.
constexpr std::int32_t fewest_curve_points = 16;
// Bounds of a stored curve's grid, in nm: far beyond any spectral data, far inside 32 bits.
constexpr std::int32_t largest_wavelength = 100000;
constexpr std::int32_t largest_wavelength_step = 1000;
// The property word the colour record gives its attributes.
constexpr std::int32_t colour_properties = 2;

// The header is eight words: zero, first wavelength, step, point count, source kind, source number
// (zero unless measured or synthetic), zero, and the bandpass word. One float per point follows,
// then the source text for measured or designed curves. read_curve reads back exactly this order.
bool write_curve(file_stream& stream, const spectral_curve& curve) {
    const bool numbered =
        curve.source_kind == curve_source_measured || curve.source_kind == curve_source_synthetic;
    bool ok =
        file__write_u32(stream, 0) && file__write_i32(stream, curve.first_wavelength) &&
        file__write_i32(stream, curve.wavelength_step_size) &&
        file__write_i32(stream, curve.points()) && file__write_i32(stream, curve.source_kind) &&
        file__write_u32(stream, numbered ? curve.source_number : 0) && file__write_u32(stream, 0) &&
        file__write_u32(stream, curve.bandpass_corrected ? bandpass_flag : 0);
    // Testing ok in the condition stops the loop at the first failed write.
    for (std::size_t i = 0; ok && i < curve.data.size(); ++i)
        ok = file__write_float(stream, curve.data[i]);
    // Synthetic curves carry a number but no text, designed ones text but no number, and measured
    // ones both.
    if (ok &&
        (curve.source_kind == curve_source_measured || curve.source_kind == curve_source_designed))
        ok = file__write_string(stream, curve.source_text);
    return ok;
}

// Kinds not listed write nothing after the kind word and still report success, so their record
// holds only the kind plus any details and name.
bool write_payload(file_stream& stream, const colour& c) {
    switch (c.kind) {
    case colour_reflectance:
        return write_curve(stream, c.curve);
    case colour_CIE_XYZ:
    case colour_CIE_xyz:
    case colour_CIE_xyY:
    case colour_CIE_Lab:
    case colour_CIE_Luv:
    case colour_CIE_LCh:
    case colour_Hunter_Lab:
        // All colour-space kinds share one layout: three floats, then illuminant and observer as
        // 32-bit words.
        return file__write_float(stream, c.coordinates[0]) &&
               file__write_float(stream, c.coordinates[1]) &&
               file__write_float(stream, c.coordinates[2]) &&
               file__write_u32(stream, c.illuminant) && file__write_u32(stream, c.observer);
    case colour_RGB_norm:
    case colour_CMY_norm:
    case colour_CMYK_norm:
        // The count written is the size of c.normalised, not the kind's channel count.
        // read_payload reads as many values as a freshly built colour holds.
        for (float value : c.normalised)
            if (!file__write_float(stream, value))
                return false;
        return true;
    case colour_RGB_device:
    case colour_CMY_device:
    case colour_CMYK_device:
        return file__write_u16_array(stream, c.device);
    default:
        return true;
    }
}

// with_details puts the marker before the payload and the details text after it, and named puts
// the name last. The four public writers are the four combinations of these flags.
bool write_record(file_stream& stream, const colour& c, bool with_details, bool named) {
    bool ok = true;
    if (with_details)
        ok = file__write_u32(stream, record_marker);
    ok = ok && file__write_u32(stream, static_cast<std::uint32_t>(c.kind)) &&
         write_payload(stream, c);
    if (ok && with_details)
        ok = file__write_string(stream, colour__details_text(c));
    // A missing name is written as an empty string, and the reader turns an empty string back into
    // no name. An empty name therefore comes back absent.
    if (ok && named)
        ok = file__write_string(stream, c.name ? std::string_view(*c.name) : std::string_view());
    return ok;
}

// Follows write_curve's order. The number word is read for every kind but kept only for measured
// or synthetic curves, where the writer put a real value.
spectral_curve read_curve(file_stream& stream) {
    spectral_curve curve;
    file__read_u32(stream); // always 0
    curve.first_wavelength = file__read_i32(stream);
    curve.wavelength_step_size = file__read_i32(stream);
    const std::int32_t points = file__read_i32(stream);
    curve.source_kind = file__read_i32(stream);
    const std::uint32_t detail = file__read_u32(stream);
    file__read_u32(stream); // always 0
    curve.bandpass_corrected = (file__read_u32(stream) & bandpass_flag) != 0;
    // A kind outside undefined to designed raises, naming the file, before any values are read.
    if (curve.source_kind < curve_source_undefined || curve.source_kind > curve_source_designed)
        error__report_detail("colour__read", "curve source kind out of range", stream.path());
    if (curve.source_kind == curve_source_measured || curve.source_kind == curve_source_synthetic)
        curve.source_number = detail;

    // The count comes from the file: it must fit what is left before anything is allocated.
    const std::size_t count = points > 0 ? static_cast<std::size_t>(points) : 0;
    file__check_count(stream, count, 4, "colour__read");
    curve.data.resize(count);
    for (float& value : curve.data)
        value = file__read_float(stream);
    // The text comes after the values, as in write_curve.
    if (curve.source_kind == curve_source_measured || curve.source_kind == curve_source_designed)
        curve.source_text = file__read_string(stream);

    // The grid of a curve that has values must be one the integration can walk: wavelengths of
    // light measured in whole nanometres, far from the limits of the 32-bit fields.
    if (points >= fewest_curve_points &&
        (curve.first_wavelength < 1 || curve.first_wavelength > largest_wavelength ||
         curve.wavelength_step_size < 1 || curve.wavelength_step_size > largest_wavelength_step))
        error__report_detail("colour__read", "curve wavelengths out of range", stream.path());
    // A short curve, 0 or a negative count included, has already been read in full, so the stream
    // stays aligned for the next field. It is then replaced by 16 zeros from 400 nm every 20 nm
    // (400 to 700) and marked designed with the repair text. The grid check above skips short
    // curves, so a short curve with a nonsense grid is repaired, not rejected.
    if (points < fewest_curve_points) {
        curve = spectral_curve{};
        curve.data.assign(fewest_curve_points, 0.0f);
        curve.first_wavelength = 400;
        curve.wavelength_step_size = 20;
        curve.source_kind = curve_source_designed;
        curve.source_text = corrupt_curve_designer;
        curve.bandpass_corrected = true;
    }
    return curve;
}

// Mirrors write_payload. Kinds not listed read nothing, just as the writer wrote nothing for them.
void read_payload(file_stream& stream, colour& c) {
    switch (c.kind) {
    case colour_reflectance:
        c.curve = read_curve(stream);
        break;
    case colour_CIE_XYZ:
    case colour_CIE_xyz:
    case colour_CIE_xyY:
    case colour_CIE_Lab:
    case colour_CIE_Luv:
    case colour_CIE_LCh:
    case colour_Hunter_Lab:
        c.coordinates[0] = file__read_float(stream);
        c.coordinates[1] = file__read_float(stream);
        c.coordinates[2] = file__read_float(stream);
        c.illuminant = file__read_u32(stream);
        c.observer = file__read_u32(stream);
        break;
    case colour_RGB_norm:
    case colour_CMY_norm:
    case colour_CMYK_norm:
        for (float& value : c.normalised)
            value = file__read_float(stream);
        break;
    case colour_RGB_device:
    case colour_CMY_device:
    case colour_CMYK_device:
        file__read_u16_array(stream, std::span<std::uint16_t>(c.device));
        break;
    default:
        break;
    }
}

// Example: a detailed record begins with 5001, so with_details is set and the kind comes from the
// next word. An older record's first word is the kind itself.
colour read_record(file_stream& stream, bool named) {
    colour c;
    const std::uint32_t first = file__read_u32(stream);
    const bool with_details = first >= record_marker;
    c.kind = static_cast<std::int32_t>(with_details ? file__read_u32(stream) : first);
    read_payload(stream, c);
    if (with_details) {
        // The details text comes before the name, as write_record places it.
        const std::string details = file__read_string(stream);
        try {
            // A name given twice in the text comes out of the attribute code as
            // E_object_already_exists. Here it becomes a read error naming the file.
            colour__set_details_from_text(c, details);
        } catch (const E_object_already_exists& clash) {
            error__report_detail("colour__read",
                                 "details name the same item twice (" + clash.text() + ")",
                                 stream.path());
        }
    }
    // The record does not say whether a name follows, so the caller's choice of reader decides it.
    if (named) {
        std::string name = file__read_string(stream);
        if (!name.empty())
            c.name = std::move(name);
    }
    return c;
}

// ---- Details text -----------------------------------------------------------------------------

void add(C_attribute_list& list, std::string_view descriptor, const C_attribute_value& value) {
    // Every attribute in the details text goes through here, so each one carries the colour
    // record's property word.
    list.add_attribute(descriptor, value, "", colour_properties);
}

// The attribute of that name when it holds a value of the wanted kind.
const C_attribute* find(const C_attribute_list& list, std::string_view name, std::uint32_t kind) {
    // The key is checked before find_attribute is called, so only names that are present are
    // looked up. A present attribute of another kind counts as absent.
    if (!list.contains(attribute_text__key(name)))
        return nullptr;
    const C_attribute& attribute = list.find_attribute(name, true);
    return attribute.kind() == kind ? &attribute : nullptr;
}

// Leaves target alone when the attribute is missing or has another kind, so the caller's default
// stays. read_integer below does the same.
void read_text(const C_attribute_list& list, std::string_view name, std::string& target) {
    if (const C_attribute* a = find(list, name, kind_string))
        target = a->as_string();
}

void read_integer(const C_attribute_list& list, std::string_view name, std::int32_t& target) {
    if (const C_attribute* a = find(list, name, kind_integer_32))
        target = a->as_integer_32();
}

// Null when the name is missing or does not hold a nested list.
const C_attribute_list* find_list(const C_attribute_list& list, std::string_view name) {
    const C_attribute* a = find(list, name, kind_list);
    return a ? a->nested_list() : nullptr;
}

} // namespace

// Builds nested lists: at most one of measurement or keyboard details (chosen by d.kind), then
// gloss when set, then QTX when its count is positive. A colour with none of these gives the
// encoding of an empty list. colour__set_details_from_text looks up the same descriptors, so the
// names must match in both places letter for letter.
std::string colour__details_text(const colour& c) {
    C_attribute_list list;
    const colour_details& d = c.details;
    if (d.kind == details_measurement) {
        C_attribute_list measurement;
        add(measurement, "Aperture name", C_attribute_value(std::string_view(d.aperture_name)));
        add(measurement, "UV", C_attribute_value(d.UV));
        add(measurement, "Geometry", C_attribute_value(std::string_view(d.geometry)));
        add(measurement, "Specular", C_attribute_value(std::string_view(d.specular)));
        add(measurement, "big_long_string", C_attribute_value(std::string_view(d.big_long_string)));
        add(list, "Measurement details", C_attribute_value(measurement));
    } else if (d.kind == details_keyboard) {
        C_attribute_list keyboard;
        add(keyboard, "Keyboard type", C_attribute_value(std::string_view(d.keyboard_type)));
        add(keyboard, "Keyboard points", C_attribute_value(d.keyboard_points));
        add(list, "Keyboard details", C_attribute_value(keyboard));
    }
    if (c.gloss) {
        C_attribute_list gloss;
        add(gloss, "Value", C_attribute_value(c.gloss->value));
        add(gloss, "Geometry", C_attribute_value(c.gloss->geometry));
        add(list, "Gloss", C_attribute_value(gloss));
    }
    // A QTX extra with a count of zero is left out of the text entirely.
    if (c.QTX_extra && c.QTX_extra->count > 0) {
        C_attribute_list QTX;
        add(QTX, "QTX_delimeter", C_attribute_value(std::string_view(c.QTX_extra->delimiter)));
        add(QTX, "QTX_field", C_attribute_value(std::string_view(c.QTX_extra->fields)));
        add(QTX, "QTX_data", C_attribute_value(std::string_view(c.QTX_extra->data)));
        add(list, "QTX", C_attribute_value(QTX));
    }
    return list.encode_bracketed();
}

// Only the sections found change the colour. A found measurement or keyboard section first resets
// the details to defaults, so keys missing from it come back as defaults. When gloss or QTX is
// absent, the colour keeps its current value for it. If both measurement and keyboard sections
// appear, only measurement is read.
void colour__set_details_from_text(colour& c, std::string_view text) {
    C_attribute_list list;
    list.decode_bracketed(text);

    if (const C_attribute_list* measurement = find_list(list, "Measurement details")) {
        colour_details& d = c.details;
        d = colour_details{};
        d.kind = details_measurement;
        read_text(*measurement, "Aperture name", d.aperture_name);
        read_integer(*measurement, "UV", d.UV);
        read_text(*measurement, "Geometry", d.geometry);
        read_text(*measurement, "Specular", d.specular);
        read_text(*measurement, "big_long_string", d.big_long_string);
        // further is always derived from big_long_string and is never stored in the text.
        d.further = colour__parse_measurement_parameters(d.big_long_string);
    } else if (const C_attribute_list* keyboard = find_list(list, "Keyboard details")) {
        colour_details& d = c.details;
        d = colour_details{};
        d.kind = details_keyboard;
        read_text(*keyboard, "Keyboard type", d.keyboard_type);
        read_integer(*keyboard, "Keyboard points", d.keyboard_points);
    }
    if (const C_attribute_list* gloss = find_list(list, "Gloss")) {
        colour_gloss g;
        // The gloss value is taken only when it was stored as a float.
        if (const C_attribute* value = find(*gloss, "Value", kind_float))
            g.value = value->as_float();
        read_integer(*gloss, "Geometry", g.geometry);
        c.gloss = g;
    }
    if (const C_attribute_list* QTX = find_list(list, "QTX")) {
        colour_QTX_extra extra;
        read_text(*QTX, "QTX_delimeter", extra.delimiter);
        read_text(*QTX, "QTX_field", extra.fields);
        read_text(*QTX, "QTX_data", extra.data);
        // One field, plus one for every delimiter between field names.
        extra.count = 1;
        if (!extra.delimiter.empty())
            for (std::size_t at = extra.fields.find(extra.delimiter); at != std::string::npos;
                 at = extra.fields.find(extra.delimiter, at + extra.delimiter.size()))
                ++extra.count;
        // The count set here is at least 1. So a QTX section that is read is always written again.
        c.QTX_extra = std::move(extra);
    }
}

// ---- Public -----------------------------------------------------------------------------------

bool colour__write(file_stream& stream, const colour& c) {
    // The public functions differ only in the two flags. A record written with a name must be read
    // with colour__read_named, or the name stays unread in the stream.
    return write_record(stream, c, true, false);
}

bool colour__write_named(file_stream& stream, const colour& c) {
    return write_record(stream, c, true, true);
}

bool colour__write_without_attributes(file_stream& stream, const colour& c) {
    return write_record(stream, c, false, false);
}

bool colour__write_named_without_attributes(file_stream& stream, const colour& c) {
    return write_record(stream, c, false, true);
}

// Both readers accept either form. Only the name flag has to match how the record was written.
colour colour__read(file_stream& stream) {
    return read_record(stream, false);
}

colour colour__read_named(file_stream& stream) {
    return read_record(stream, true);
}
