#pragma once

// Reading LCh image files of every accepted version: image versions 7, 6, 4, 3, 2.2, 2.1, 2.0 and
// 1.9, object versions 1 to 6. Older objects are brought to the current state while they are
// read (joined run pieces, normalised hue offsets, pixel totals, a recalculated base colour and
// merged runs).
//
// Every count in a file is checked against the bytes the file still holds before anything is
// reserved, and every run must lie inside its object's box and every box inside the image; a
// file that fails raises an error naming it.

#include "toolbox/foundation/file.h"
#include "toolbox/image/image_LCh.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The four entry counts an object header announces for its body.
struct LCh_entry_counts {
    std::uint32_t hues = 0;
    std::uint32_t chromas = 0;
    std::uint32_t lightnesses = 0;
    std::uint32_t runs = 0;
    // False under the old image headers, which carry no counts: the body is then bounded by the
    // file alone.
    bool announced = true;
};

// What the conversions of a read need: the pair under which old base colours are taken to CIE
// LCh, the device arguments of that translation, and whether the stored RGB values are checked.
struct image_LCh_read_options {
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
    bool marking = false;
    std::uint32_t render_mode = 5;
    bool skip_rgb_check = true;
};

// Whether `version` is one of the accepted image versions (within the tolerance); the accepted
// version it matches is stored in `accepted`.
bool image_LCh__is_accepted_version(float version, float* accepted = nullptr);

// The file exists, starts with 220667 and carries an accepted image version.
bool image_LCh__is_valid_file(std::string_view file_name);

struct image_LCh_header_info {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t object_count = 0;
    float version = 0.0f;
};
// Width, height, object count and version without the objects; none when the file is not valid.
std::optional<image_LCh_header_info> image_LCh__read_header_only(std::string_view file_name);

// Reads the image header of any accepted version into the image (its version as the file holds
// it) and answers the object count. "Unknown image version" for any other version.
std::uint16_t read_image_LCh_header(file_stream& stream, LCh_image& image);

// Reads one object header in the layout of the image version. Old layouts derive base_LCh under
// the options' pair. `statistics_present` is false for the old layouts whose statistics block is
// absent.
void read_LCh_object_header(file_stream& stream, LCh_object& object, float image_version,
                            const image_LCh_read_options& options, LCh_entry_counts& counts,
                            bool& statistics_present);

// Reads the body in the layout of the object's version ("Unknown object version" otherwise).
// Answers false when the body holds no hue entry.
bool read_image_LCh_object(file_stream& stream, LCh_object& object, const LCh_entry_counts& counts);

// Reads a whole image from the stream's current position with every conversion; none when every
// object was empty. The image's version is 7 afterwards.
std::optional<LCh_image> image_LCh__read(file_stream& stream,
                                         const image_LCh_read_options& options);
