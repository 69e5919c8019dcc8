/*
 * Writes and reads one base colour record, with every field in a fixed order: magic, version,
 * reflectance, its time, second colour and its time, a flag byte for an optional third colour, and
 * then the texts. Both writers share write_record and differ only in the colour-writing function
 * they pass in. base_colour__read_record must follow the same field order, and base_colour__read
 * adds the working data after the record is read.
 */
#include "toolbox/files/base_colour_file.h"

#include "toolbox/colour/colour_file.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/message.h"

#include <string>

namespace {

// Errors from base_colour__read_record also carry this name, so a damaged record always reports as
// base_colour__read.
constexpr const char* read_function = "base_colour__read";

// Always writes version 2, so texts D and E are always written. The && chain stops at the first
// field that fails, and whatever fields came before it stay in the stream.
bool write_record(file_stream& stream, const base_colour& base, const char* function,
                  bool (*write_colour)(file_stream&, const colour&)) {
    // The flag byte written below is 1 or 0 from this test. The reader reads a third colour only
    // when that byte is not 0.
    const bool third = base.third.kind != colour_undefined;
    if (third)
        message__write(std::string("[") + function + "] Should not happen YET!\n");
    bool ok = file__write_u32(stream, base_colour_file_magic) &&
              file__write_u32(stream, base_colour_file_version) &&
              write_colour(stream, base.reflectance) && file__write_u32(stream, base.time) &&
              write_colour(stream, base.second) && file__write_u32(stream, base.second_time) &&
              file__write_u8(stream, third ? 1 : 0);
    // The third colour sits between the flag byte and the texts, which is where the reader looks
    // for it.
    if (ok && third)
        ok = write_colour(stream, base.third);
    return ok && file__write_string(stream, base.text_A) &&
           file__write_string(stream, base.text_C) && file__write_string(stream, base.text_D) &&
           file__write_string(stream, base.text_E);
}

} // namespace

bool base_colour__write(file_stream& stream, const base_colour& base) {
    return write_record(stream, base, "base_colour__write", colour__write_named);
}

bool base_colour__write_without_attributes(file_stream& stream, const base_colour& base) {
    return write_record(stream, base, "base_colour__write_without_attributes",
                        colour__write_named_without_attributes);
}

// A version 1 record stops after text C, so its texts D and E keep the values of a newly
// constructed base_colour.
base_colour base_colour__read_record(file_stream& stream) {
    if (file__read_u32(stream) != base_colour_file_magic)
        error__report_detail(read_function, "not a base colour", stream.path());
    const std::uint32_t version = file__read_u32(stream);
    if (version != 1 && version != 2)
        error__report_detail(read_function,
                             "unsupported base colour version " + std::to_string(version),
                             stream.path());
    base_colour base;
    base.reflectance = colour__read_named(stream);
    base.time = file__read_u32(stream);
    base.second = colour__read_named(stream);
    base.second_time = file__read_u32(stream);
    // Any byte other than 0 counts as a following third colour.
    if (file__read_u8(stream) != 0)
        base.third = colour__read_named(stream);
    base.text_A = file__read_string(stream);
    base.text_C = file__read_string(stream);
    if (version == 2) {
        base.text_D = file__read_string(stream);
        base.text_E = file__read_string(stream);
    }
    return base;
}

base_colour base_colour__read(file_stream& stream, std::uint32_t illuminant, std::uint32_t observer,
                              std::int32_t device_argument_1, std::int32_t device_argument_2) {
    base_colour base = base_colour__read_record(stream);
    base_colour__set_all_working_data(base, illuminant, observer, device_argument_1,
                                      device_argument_2);
    return base;
}
