/*
 * Serializes an LCh image in big-endian form: a header with the image's name and sizes, then each
 * object with its name, geometry, base colours, flags, statistics, map sizes and its colour map,
 * walked hue, chroma, lightness, run. byte_sink gathers fixed-width fields so each stretch goes
 * out in one write. Names and colours are written straight to the stream between flushes, so the
 * sink is always flushed before them to keep the byte order. The entry points pick either the
 * image's own version with the current colour form or version 6 without colour attributes, and the
 * file forms commit only on success.
 */
#include "toolbox/image/image_LCh_write.h"

#include "toolbox/colour/colour_file.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects the big-endian bytes of a stretch of the file, written in one call.
class byte_sink {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void f32(float v) {
        std::uint32_t bits;
        // The float's 32-bit pattern is copied unchanged and then written big-endian through u32.
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    bool flush(file_stream& stream) {
        // An empty sink counts as written without a call; the bytes are cleared even after a
        // failed write.
        const bool written = bytes_.empty() || file__write_bytes(stream, bytes_);
        bytes_.clear();
        return written;
    }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Absent, empty and blank names are written as no string at all.
bool write_name(file_stream& stream, const std::optional<std::string>& name) {
    // find_first_not_of finds nothing both for an empty string and for one of only spaces, so
    // either gets just a zero u32.
    if (!name || name->find_first_not_of(' ') == std::string::npos)
        return file__write_u32(stream, 0);
    return file__write_string(stream, *name);
}

bool write_header(file_stream& stream, const LCh_image& image, float version) {
    byte_sink sink;
    sink.u32(image.identifier);
    sink.f32(version);
    // The name is written directly, so the identifier and version must be flushed before it.
    if (!sink.flush(stream) || !write_name(stream, image.image_name))
        return false;
    sink.u16(image.spare_word);
    sink.u16(static_cast<std::uint16_t>(image.objects.size()));
    sink.u16(image.next_object_id);
    sink.u16(image.image_width);
    sink.u16(image.image_height);
    sink.u32(image.origin_x);
    sink.u32(image.origin_y);
    return sink.flush(stream);
}

bool write_object(file_stream& stream, const LCh_object& object, bool current_colour_form) {
    byte_sink sink;
    sink.u16(object.object_id);
    if (!sink.flush(stream) || !write_name(stream, object.object_name))
        return false;
    sink.u16(object.x);
    sink.u16(object.y);
    sink.u16(object.width);
    sink.u16(object.height);
    if (!sink.flush(stream))
        return false;
    // The current form writes both base colours with their attributes; the version 6 form writes
    // them without.
    const bool colours_written =
        current_colour_form ? colour__write_named(stream, object.base_colour) &&
                                  colour__write(stream, object.base_LCh)
                            : colour__write_named_without_attributes(stream, object.base_colour) &&
                                  colour__write_without_attributes(stream, object.base_LCh);
    if (!colours_written)
        return false;

    const LCh_colour_map& map = object.map;
    const LCh_statistics& s = object.statistics;
    sink.u32(object.generator_method);
    sink.u8(object.rgb_stale ? 1 : 0);
    sink.u32(object.spare_long);
    sink.u8(object.displayed ? 1 : 0);
    sink.u32(object.render_mode);
    sink.f32(object.percent_in_gamut);
    for (std::uint16_t id : object.linked_objects)
        if (id != 0) // 0 closes the list
            sink.u16(id);
    // The terminating 0 is written even when the list is empty, so the list always ends with one.
    sink.u16(0);
    sink.u32(s.colour_count);
    sink.u32(s.pixel_count);
    sink.f32(s.lightness_min);
    sink.f32(s.lightness_max);
    sink.f32(s.chroma_min);
    sink.f32(s.chroma_max);
    sink.u8(s.hue_range_known ? 1 : 0);
    sink.f32(s.hue_start);
    sink.f32(s.hue_end);
    sink.u16(object.object_version);
    // These four counts describe the map before its body; the hue count is written again where the
    // body starts.
    sink.u32(static_cast<std::uint32_t>(map.hues.size()));
    sink.u32(static_cast<std::uint32_t>(map.chromas.size()));
    sink.u32(static_cast<std::uint32_t>(map.lightnesses.size()));
    sink.u32(static_cast<std::uint32_t>(map.runs.size()));
    sink.u32(object.calibration_stamp);
    sink.u32(object.second_stamp);

    // The body, depth first, flushed in blocks so that a large map is not held twice.
    constexpr std::size_t block = 1 << 16;
    sink.u32(static_cast<std::uint32_t>(map.hues.size()));
    for (const LCh_hue_entry& hue : map.hues) {
        sink.f32(hue.offset);
        sink.u32(hue.chroma_count);
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            // A hue's chromas are a contiguous stretch of map.chromas: first_chroma 4 with
            // chroma_count 3 reads entries 4, 5 and 6. Lightnesses and runs are indexed the same
            // way.
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            sink.f32(chroma.offset);
            sink.u32(chroma.lightness_count);
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                sink.f32(entry.offset);
                sink.u16(entry.R);
                sink.u16(entry.G);
                sink.u16(entry.B);
                sink.u32(entry.pixels);
                sink.u32(entry.run_count);
                for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                    const LCh_run& run = map.runs[entry.first_run + r];
                    sink.u16(run.x);
                    sink.u16(run.y);
                    sink.u16(run.length);
                }
                // The check runs only after a whole lightness entry with its runs, so a flushed
                // block can pass 65536 bytes by one entry.
                if (sink.size() >= block && !sink.flush(stream))
                    return false;
            }
        }
    }
    // Sends whatever is left after the last full block.
    return sink.flush(stream);
}

bool write_image(file_stream& stream, const LCh_image& image, float version,
                 bool current_colour_form) {
    progress_range progress("Writing Image...", static_cast<std::uint32_t>(image.objects.size()));
    bool written = write_header(stream, image, version);
    for (const LCh_object& object : image.objects) {
        // After a failure the && skips the remaining objects, but the progress still steps once
        // per object.
        written = written && write_object(stream, object, current_colour_form);
        progress.step();
    }
    return written;
}

// Written beside the target and renamed over it only when everything was written: a failure
// leaves an existing file exactly as it was.
bool write_file(std::string_view file_name, const LCh_image& image, float version,
                bool current_colour_form) {
    file_replacement out(file_name, "image_LCh__write");
    // commit runs only when every part was written.
    return write_image(out.stream(), image, version, current_colour_form) && out.commit();
}

} // namespace

bool image_LCh__write(file_stream& stream, const LCh_image& image) {
    // Keeps the image's own version number and the current colour form.
    return write_image(stream, image, image.version, true);
}

bool image_LCh__write(std::string_view file_name, const LCh_image& image) {
    return write_file(file_name, image, image.version, true);
}

bool image_LCh__write_version_6(file_stream& stream, const LCh_image& image) {
    // Always writes 6.0 and colours without attributes, whatever the image's version.
    return write_image(stream, image, 6.0f, false);
}

bool image_LCh__write_version_6(std::string_view file_name, const LCh_image& image) {
    return write_file(file_name, image, 6.0f, false);
}
