/*
 * Reads and writes the generic image file. It holds a header of 32-bit fields (identifier, bit
 * count, width, height, depth kind, source size and format, colour style, flag), two fixed
 * 128-byte name fields and the reserved bytes, then the pixels, the three maps of an 8-bit image
 * and a counted file name. Reading checks the identifier first, then measures every announced size
 * against the bytes remaining before allocating anything. Writing checks consistency and goes
 * through a file_replacement that is committed only after the whole stream was written.
 */
#include "toolbox/image/formats/image_generic_file.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/safe_write.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr const char* not_valid = "File is not a valid Corvantix QUASPECT Generic RGB image";

// A fixed name field: the text up to its first zero byte, at most the whole field.
std::string read_name(file_stream& stream) {
    // Zero-filled, so strnlen stops at the first zero byte, or at 128 when the field has none.
    std::array<std::uint8_t, image_generic_name_bytes> field{};
    file__read_bytes(stream, field);
    const char* text = reinterpret_cast<const char*>(field.data());
    return std::string(text, strnlen(text, field.size()));
}

bool write_name(file_stream& stream, const std::string& name) {
    std::array<std::uint8_t, image_generic_name_bytes> field{};
    // At most 127 bytes are copied, so the last byte stays zero; a 200-character name keeps its
    // first 127.
    std::memcpy(field.data(), name.data(), std::min(name.size(), field.size() - 1));
    return file__write_bytes(stream, field);
}

bool refuse(file_stream& stream, const char* message) {
    warning__report_detail("image_generic__read", message, stream.path());
    return false;
}

} // namespace

bool image_generic__is_valid_file(std::string_view file_name) {
    bool writable = false, exists = false;
    // When the file does not exist, there is nothing to check.
    file_stream stream = file__open_flags(file_name, writable, exists);
    if (!exists)
        return false;
    std::array<std::uint8_t, 4> bytes{};
    // A file shorter than four bytes cannot be a generic image.
    if (std::fread(bytes.data(), 1, bytes.size(), stream.handle()) != bytes.size())
        return false;
    // Assembled most significant byte first before comparing with the identifier.
    const std::uint32_t first = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                std::uint32_t{bytes[2]} << 8 | bytes[3];
    return first == image_generic_identifier;
}

bool image_generic__read(std::string_view file_name, image_generic& image) {
    if (!image_generic__is_valid_file(file_name)) {
        warning__report("image_generic__read", not_valid);
        return false;
    }
    file_stream stream = file__open(file_name);
    return image_generic__read_from_stream(stream, image);
}

bool image_generic__read_from_stream(file_stream& stream, image_generic& image) {
    // A stream too short for the header is reported as not a generic image when it lacks the
    // identifier, and as truncated when the identifier is present.
    if (file__remaining(stream) < image_generic_header_bytes) {
        if (file__remaining(stream) < 4 || file__read_u32(stream) != image_generic_identifier) {
            warning__report("image_generic__read", not_valid);
            return false;
        }
        return refuse(stream, "Generic RGB image is truncated");
    }
    if (file__read_u32(stream) != image_generic_identifier) {
        warning__report("image_generic__read", not_valid);
        return false;
    }
    // Filled locally, so every refusal below leaves the caller's image as it was.
    image_generic read;
    const std::uint32_t bits = file__read_u32(stream);
    read.width = file__read_u32(stream);
    read.height = file__read_u32(stream);
    read.depth_kind = file__read_u32(stream);
    read.source_width = file__read_u32(stream);
    read.source_height = file__read_u32(stream);
    read.source_format = file__read_u32(stream);
    read.colour_style = file__read_u32(stream);
    read.flag = file__read_u32(stream);
    read.full_format_name = read_name(stream);
    read.short_format_name = read_name(stream);
    file__read_bytes(stream, read.reserved);

    // Only 8 and 24 bits are accepted.
    if (bits != 8 && bits != 24)
        return false;
    // For example, 24 bits with depth kind 0 (8-bit) is refused.
    if ((bits == 24) != (read.depth_kind == image_generic_24_bit) ||
        (bits == 8) != (read.depth_kind == image_generic_8_bit))
        return refuse(stream, "Generic RGB image bits and depth kind disagree");
    if (!image_generic__size_is_acceptable(read.width, read.height))
        return refuse(stream, "Generic RGB image size out of range");
    // Pixels, the maps of an 8-bit image and at least the count of the file name.
    const std::uint64_t pixel_bytes =
        image_generic__pixel_bytes(read.width, read.height, read.depth_kind);
    const std::uint64_t map_bytes = bits == 8 ? 3 * 256 : 0;
    // Checked before the resize, so a short file announcing a huge image allocates nothing. The
    // extra 4 is the name count; 100 x 50 at 8 bits needs 5000 + 768 + 4 = 5772 bytes.
    if (file__remaining(stream) < pixel_bytes + map_bytes + 4)
        return refuse(stream, "Generic RGB image is truncated");

    read.pixels.resize(pixel_bytes);
    file__read_bytes(stream, read.pixels);
    if (bits == 8) {
        file__read_bytes(stream, read.red_map);
        file__read_bytes(stream, read.green_map);
        file__read_bytes(stream, read.blue_map);
    }
    const std::uint32_t name_count = file__read_u32(stream);
    // The name count is bounded by the bytes still left in the stream.
    if (name_count > file__remaining(stream))
        return refuse(stream, "Generic RGB image is truncated");
    // A zero count leaves file_name empty, and a stored name is cut at its first zero byte.
    if (name_count > 0) {
        const std::vector<std::uint8_t> name = file__read_bytes(stream, name_count);
        const char* text = reinterpret_cast<const char*>(name.data());
        read.file_name = std::string(text, strnlen(text, name.size()));
    }
    image = std::move(read);
    return true;
}

bool image_generic__write(const image_generic& image, std::string_view file_name) {
    // Unknown depth kinds are refused silently, before the consistency warning.
    if (image.depth_kind != image_generic_8_bit && image.depth_kind != image_generic_24_bit)
        return false;
    if (!image_generic__is_consistent(image)) {
        warning__report_detail("image_generic__write", "Generic image pixels do not match its size",
                               file_name);
        return false;
    }
    file_replacement out(file_name, "image_generic__write");
    // Because && short-circuits, commit runs only when every write to the stream succeeded.
    return image_generic__write_to_stream(image, out.stream()) && out.commit();
}

bool image_generic__write_to_stream(const image_generic& image, file_stream& s) {
    if (!image_generic__is_consistent(image))
        return false;
    const bool mapped = image.depth_kind == image_generic_8_bit;
    // The bit count is derived from depth_kind, which satisfies the agreement check on reading;
    // the field order mirrors image_generic__read_from_stream.
    bool ok = file__write_u32(s, image_generic_identifier) && file__write_u32(s, mapped ? 8 : 24) &&
              file__write_u32(s, image.width) && file__write_u32(s, image.height) &&
              file__write_u32(s, image.depth_kind) && file__write_u32(s, image.source_width) &&
              file__write_u32(s, image.source_height) && file__write_u32(s, image.source_format) &&
              file__write_u32(s, image.colour_style) && file__write_u32(s, image.flag) &&
              write_name(s, image.full_format_name) && write_name(s, image.short_format_name) &&
              file__write_bytes(s, image.reserved) && file__write_bytes(s, image.pixels);
    if (ok && mapped)
        ok = file__write_bytes(s, image.red_map) && file__write_bytes(s, image.green_map) &&
             file__write_bytes(s, image.blue_map);
    // An image without a file name writes an empty string in its place.
    return ok && file__write_string(s, image.file_name.value_or(""));
}
