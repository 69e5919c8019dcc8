/*
 * Reads and writes the XYZ image file, converting between its stored CIE XYZ triples and the
 * generic image's device RGB. Reading checks the header and the sizes against the file before any
 * buffer is sized. It then decodes the run-length records through record_reader into index bytes
 * or translated pixels, and for the colour-reduced form translates the 256-entry map that follows
 * the body, with XYZ_to_device translating each distinct triple once. Writing goes the other way:
 * encode_runs splits the pixels into records, a per-colour cache turns device RGB into big-endian
 * float triples, and the header is written twice (first as a placeholder, last with the final body
 * size) inside a file_replacement that commits only at the end. pixel_progress batches progress
 * advances in both directions.
 */
#include "toolbox/image/formats/image_XYZ.h"

#include "toolbox/colour/colour.h"
#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/illuminant.h"
#include "toolbox/colour/observer.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/path.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/image/formats/image_type.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

// Size of one stored full-colour value: three big-endian 32-bit floats, X, Y then Z, 4 bytes each.
constexpr std::size_t triple_bytes = 12;
// Entries in the colour-reduced XYZ map and in each of the generic image's red, green and blue
// maps; at 12 bytes each the stored map is 3072 bytes.
constexpr std::size_t map_entries = 256;
// Cap on pixels per record written by encode_runs, so a repeat byte is at most 128 + 127 = 255 and
// a literal byte at most 127; the reader also accepts literals of 128.
constexpr std::uint32_t longest_run = 127;
// A body's pixel count only advances progress every so many pixels.
constexpr std::uint64_t progress_chunk = 1 << 16;

// Advances progress by pixels in chunks, so long bodies do not call it per record.
class pixel_progress {
public:
    // Pixels pile up in pending_ and are passed on only once they reach progress_chunk (65536):
    // adds of 40000 and then 30000 advance progress by 70000 on the second call and reset the
    // count.
    void add(std::uint64_t pixels) {
        pending_ += pixels;
        if (pending_ >= progress_chunk) {
            progress__advance(static_cast<std::int32_t>(pending_));
            pending_ = 0;
        }
    }

private:
    std::uint64_t pending_ = 0;
};

// Reads four bytes high byte first: bytes 01 02 03 04 give 0x01020304.
std::uint32_t get_u32(const std::uint8_t* in) {
    return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
           (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
}

// Reinterprets the big-endian bits as a float without numeric conversion, matching the writer,
// which stores each coordinate's bit pattern through put_u32.
float get_f32(const std::uint8_t* in) {
    return std::bit_cast<float>(get_u32(in));
}

// Writes value high byte first, the inverse of get_u32; every header field and XYZ coordinate goes
// through it.
void put_u32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// A triple that the translation can take: NaN counts as 0 and infinities as the largest float,
// so that a damaged value ends as a clamped device value.
float finite(float value) {
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
}

// Passes the render mode's underlying integer as the gamut argument of the colour translation;
// reading and writing both use it, so they hand the translation the same value.
std::int32_t gamut_argument(const image_convert_options& options) {
    return static_cast<std::int32_t>(options.render_mode);
}

// Device RGB of XYZ triples under one illuminant and observer, each distinct triple (by its stored
// bits) translated once.
class XYZ_to_device {
public:
    // Keeps a reference to options, so the options object must outlive the translator; in
    // image_XYZ__read_generic it is the caller's argument, which does.
    XYZ_to_device(std::uint32_t illuminant, std::uint32_t observer,
                  const image_convert_options& options)
        : illuminant_(illuminant), observer_(observer), options_(options) {}

    // Looks up the triple by a 64-bit value that mixes its first eight bytes with its last four
    // times a fixed multiplier. A hit counts only when all 12 stored bytes match, so two triples
    // that mix to the same value are still translated correctly, the later one replacing the
    // earlier entry. Because bytes are compared, 0.0 and -0.0, or NaNs with different bits, are
    // cached separately.
    image_generic_rgb operator()(const std::uint8_t* triple) {
        std::array<std::uint8_t, triple_bytes> key;
        std::memcpy(key.data(), triple, triple_bytes);
        const std::uint64_t high = std::uint64_t{get_u32(triple)} << 32 | get_u32(triple + 4);
        const std::uint32_t low = get_u32(triple + 8);
        auto found = cache_.find(high ^ (std::uint64_t{low} * 0x9E3779B97F4A7C15ull));
        if (found != cache_.end() && found->second.key == key)
            return found->second.rgb;
        // Coordinates pass through finite before the colour is built, so a NaN or infinite stored
        // value never reaches the translation.
        const colour XYZ =
            colour__build(colour_CIE_XYZ, illuminant_, observer_, finite(get_f32(triple)),
                          finite(get_f32(triple + 4)), finite(get_f32(triple + 8)));
        // Translation to device RGB under the file's illuminant and observer, with chromatic
        // adaptation passed as 1 or 0 from the options.
        const colour device = translate__colour_specification(
            XYZ, colour_RGB_device, illuminant_, observer_, options_.chromatic_adaptation ? 1 : 0,
            gamut_argument(options_));
        const image_generic_rgb rgb{image_generic__byte(device.device[0]),
                                    image_generic__byte(device.device[1]),
                                    image_generic__byte(device.device[2])};
        cache_[high ^ (std::uint64_t{low} * 0x9E3779B97F4A7C15ull)] = {key, rgb};
        return rgb;
    }

private:
    struct entry {
        std::array<std::uint8_t, triple_bytes> key;
        image_generic_rgb rgb;
    };
    // The file's illuminant and observer are fixed for the whole image, so the cache needs only
    // the triple as its key.
    std::uint32_t illuminant_, observer_;
    const image_convert_options& options_;
    // Mixed value of a triple to the last triple stored under it and that triple's RGB.
    std::unordered_map<std::uint64_t, entry> cache_;
};

// The body of the records, with the pixels produced so far; every read is checked against what
// the body holds.
class record_reader {
public:
    // pixels is the count the decode must produce, width × height here; the span does not own
    // body, so the vector behind it must live while decoding.
    record_reader(std::span<const std::uint8_t> body, std::uint64_t pixels)
        : body_(body), pixels_(pixels) {}

    // Decodes every record; `literal(data, n)` and `repeat(data, n)` receive n values starting at
    // data (value_bytes each) or one value to repeat n times. False when a record runs past the
    // pixels or the body ends before all pixels are produced.
    template <typename Literal, typename Repeat>
    bool decode(std::size_t value_bytes, Literal literal, Repeat repeat) {
        // at walks the body bytes; produced counts pixels written so far and is also the start
        // index handed to the callbacks.
        std::size_t at = 0;
        std::uint64_t produced = 0;
        while (produced < pixels_) {
            if (at >= body_.size())
                return false;
            // A record's first byte decides its kind: 1..128 a literal of b values, 129..255 one
            // value for b - 128 pixels, 0 a filler that is skipped.
            const std::uint32_t b = body_[at++];
            if (b == 0)
                continue;
            // Example: b = 130 gives count 2 from one value; b = 5 gives count 5 from five values,
            // 5 × value_bytes bytes.
            const std::uint64_t count = b <= 128 ? b : b - 128;
            const std::size_t values = b <= 128 ? b : 1;
            // Both checks come before the callback, so callbacks never write past the pixel buffer
            // or read past the body; body bytes after the last needed pixel are left unread.
            if (produced + count > pixels_ || body_.size() - at < values * value_bytes)
                return false;
            if (b <= 128)
                literal(body_.data() + at, produced, count);
            else
                repeat(body_.data() + at, produced, count);
            at += values * value_bytes;
            produced += count;
        }
        return true;
    }

private:
    std::span<const std::uint8_t> body_;
    std::uint64_t pixels_;
};

// Always reports under image_XYZ__build_image_generic's name, also when reached through
// image_XYZ__read_generic, and returns false so callers can return it directly.
bool refuse(std::string_view file_name, const char* text) {
    warning__report_detail("image_XYZ__build_image_generic", text, file_name);
    return false;
}

std::string name_without_directory(std::string_view name) {
    return path__name_part(name);
}

// Lays out the 512 bytes in a zeroed buffer: seven fields at 0 to 24, the name at 28 cut to 475
// bytes so at least one zero follows it, the illuminant at 28 + 476 = 504 and the observer at 508,
// ending exactly at 512. Always the new layout, never the 484-byte name field of versions 8 and
// 24.
std::vector<std::uint8_t> header_bytes(const image_XYZ_header& header) {
    std::vector<std::uint8_t> bytes(image_XYZ_header_bytes, 0);
    const std::uint32_t fields[] = {header.id,       header.version, header.original_format,
                                    header.width,    header.height,  header.original_name_length,
                                    header.body_size};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        put_u32(bytes.data() + 4 * i, fields[i]);
    std::memcpy(bytes.data() + 28, header.original_name.data(),
                std::min(header.original_name.size(), image_XYZ_name_bytes - 1));
    put_u32(bytes.data() + 28 + image_XYZ_name_bytes, header.illuminant);
    put_u32(bytes.data() + 32 + image_XYZ_name_bytes, header.observer);
    return bytes;
}

// Run-length encoding of a pixel stream into records: runs of 2 to 127 equal values as repeat
// records, everything else in literals of at most 127 values. `same(i, j)` compares two pixels,
// `emit_repeat(i, n)` and `emit_literal(i, n)` write a record for pixels from i.
template <typename Same, typename Repeat, typename Literal>
bool encode_runs(std::uint64_t pixels, Same same, Repeat emit_repeat, Literal emit_literal) {
    // literal_start and literal_count gather single pixels between runs until a run or the end
    // forces them out.
    std::uint64_t literal_start = 0, literal_count = 0;
    auto flush_literal = [&] {
        // Literals longer than longest_run split into several records: 300 pending values give
        // records of 127, 127 and 46.
        while (literal_count > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(literal_count, longest_run);
            if (!emit_literal(literal_start, n))
                return false;
            literal_start += n;
            literal_count -= n;
        }
        return true;
    };
    std::uint64_t i = 0;
    while (i < pixels) {
        // run counts how many pixels from i equal pixel i, stopping at 127 or at the last pixel.
        std::uint64_t run = 1;
        while (i + run < pixels && run < longest_run && same(i, i + run))
            ++run;
        // Example: A A A B C D D gives repeat(0, 3); B and C then gather as a literal, flushed as
        // literal(3, 2) before repeat(5, 2). A pending literal is always flushed before a repeat,
        // so records stay in pixel order.
        if (run >= 2) {
            if (!flush_literal() || !emit_repeat(i, run))
                return false;
        } else {
            if (literal_count == 0)
                literal_start = i;
            ++literal_count;
        }
        i += run;
    }
    return flush_literal();
}

} // namespace

// Any E_tanagrin_exception while opening or reading counts as not valid instead of propagating; a
// file shorter than four bytes is refused before the id is read.
bool image_XYZ__is_valid_file(std::string_view file_name) {
    if (!file__exists(file_name))
        return false;
    try {
        file_stream stream = file__open(file_name);
        return stream.is_open() && file__size(stream) >= 4 &&
               file__read_u32(stream) == image_XYZ_id;
    } catch (const E_tanagrin_exception&) {
        return false;
    }
}

image_XYZ_header read_XYZ_header(file_stream& stream) {
    // Seeks to 0 first, so the header is read from the start of the file whatever the stream's
    // position, leaving the stream just after the 512 bytes, where the records begin.
    file__set(stream, 0);
    std::array<std::uint8_t, image_XYZ_header_bytes> bytes;
    file__read_bytes(stream, bytes);
    image_XYZ_header header;
    header.id = get_u32(bytes.data());
    header.version = get_u32(bytes.data() + 4);
    header.original_format = get_u32(bytes.data() + 8);
    header.width = get_u32(bytes.data() + 12);
    header.height = get_u32(bytes.data() + 16);
    header.original_name_length = get_u32(bytes.data() + 20);
    header.body_size = get_u32(bytes.data() + 24);
    std::size_t name_field = image_XYZ_name_bytes;
    switch (header.version) {
    // Old versions become 108 and 124, so callers see only the new versions; their name field runs
    // up to byte 512, leaving no room for an illuminant or observer, so both take 1.
    case image_XYZ_old_colour_reduced:
    case image_XYZ_old_full_colour:
        header.version += 100;
        name_field = image_XYZ_old_name_bytes;
        header.illuminant = 1;
        header.observer = 1;
        break;
    case image_XYZ_colour_reduced:
    case image_XYZ_full_colour:
        header.illuminant = get_u32(bytes.data() + 28 + image_XYZ_name_bytes);
        header.observer = get_u32(bytes.data() + 32 + image_XYZ_name_bytes);
        break;
    default:
        error__report("read_XYZ_header", "Unknown image version");
    }
    // The name ends at its zero byte or at the end of its field, whatever its length says.
    const char* name = reinterpret_cast<const char*>(bytes.data() + 28);
    header.original_name.assign(name, ::strnlen(name, name_field));
    return header;
}

image_XYZ_header read_image_XYZ(std::string_view file_name) {
    if (!image_XYZ__is_valid_file(file_name))
        error__report_detail("read_image_XYZ", "File is not a valid XYZ image", file_name);
    file_stream stream = file__open(file_name);
    return read_XYZ_header(stream);
}

image_XYZ_header read_image_XYZ(std::string_view file_name, std::vector<std::uint8_t>& body) {
    if (!image_XYZ__is_valid_file(file_name))
        error__report_detail("read_image_XYZ", "File is not a valid XYZ image", file_name);
    file_stream stream = file__open(file_name);
    image_XYZ_header header = read_XYZ_header(stream);
    // Ensures body_size bytes remain before reading them, so a short file raises an error instead
    // of yielding a short body.
    file__check_count(stream, header.body_size, 1, "read_image_XYZ");
    body = file__read_bytes(stream, header.body_size);
    return header;
}

// Each header query reads the whole header for one field; the file must be a valid XYZ image, or
// read_image_XYZ raises.
std::string image_XYZ__original_name(std::string_view file_name) {
    return read_image_XYZ(file_name).original_name;
}

std::uint32_t image_XYZ__original_format(std::string_view file_name) {
    return read_image_XYZ(file_name).original_format;
}

// Builds the text in field order, numbers in decimal through std::to_string and the name as
// stored.
std::string image_XYZ__describe_header(const image_XYZ_header& header) {
    std::string text;
    auto line = [&](const char* name, const std::string& value) {
        text.append(name).append(": ").append(value).push_back('\n');
    };
    line("Corvantix_Quaspect_id", std::to_string(header.id));
    line("version", std::to_string(header.version));
    line("original_format", std::to_string(header.original_format));
    line("image_width", std::to_string(header.width));
    line("image_height", std::to_string(header.height));
    line("original_name_length", std::to_string(header.original_name_length));
    line("body_size", std::to_string(header.body_size));
    line("original_name", header.original_name);
    line("illuminant", std::to_string(header.illuminant));
    line("observer", std::to_string(header.observer));
    return text;
}

bool image_XYZ__build_image_generic(std::string_view file_name, image_generic& image,
                                    const image_convert_options& options) {
    image_generic__dispose(image);
    // Checked by file name before opening, so a missing or foreign file gives a warning rather
    // than an open failure; image_XYZ__read_generic repeats the id check on the stream.
    if (!image_XYZ__is_valid_file(file_name))
        return refuse(file_name, "File is not a valid XYZ image");
    file_stream stream = file__open(file_name);
    return image_XYZ__read_generic(stream, image, options);
}

bool image_XYZ__read_generic(file_stream& stream, image_generic& image,
                             const image_convert_options& options) {
    // Disposed up front, so on every false return the image is empty rather than partly filled.
    image_generic__dispose(image);
    const std::string& file_name = stream.path();
    // Reads the id at offset 0 whatever the stream's current position, as read_XYZ_header also
    // seeks to 0.
    if (file__size(stream) < 4 || file__read_u32_at(stream, 0) != image_XYZ_id)
        return refuse(file_name, "File is not a valid XYZ image");
    if (file__size(stream) < image_XYZ_header_bytes)
        return refuse(file_name, "Image data missing");
    const image_XYZ_header header = read_XYZ_header(stream);
    // Old versions already come back as 108 or 124 from read_XYZ_header, so they pass this check.
    if (header.version != image_XYZ_colour_reduced && header.version != image_XYZ_full_colour)
        return refuse(file_name, "Not a recognised Corvantix QUASPECT XYZ format");
    if (!image_generic__size_is_acceptable(header.width, header.height))
        return refuse(file_name, "Image size not supported");
    if (!illuminant__is_valid(header.illuminant) || !observer__is_valid(header.observer))
        return refuse(file_name, "Unknown illuminant or observer");

    const bool reduced = header.version == image_XYZ_colour_reduced;
    // Computed in 64 bits so that width × height cannot overflow before the size checks.
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    const std::uint64_t map_bytes = reduced ? map_entries * triple_bytes : 0;
    // Every record yields at most 128 pixels from at least 2 bytes (reduced) or 13 (full colour),
    // and the body and the map must be in the file: checked before anything is reserved.
    const std::uint64_t available = file__remaining(stream);
    // Example: a colour-reduced file must hold body_size + 3072 bytes after the header.
    if (std::uint64_t{header.body_size} + map_bytes > available)
        return refuse(file_name, "Image data missing");
    // Example: 1000 pixels need at least ceil(1000 / 128) = 8 records, so 16 bytes reduced or 104
    // full colour; a smaller body_size cannot produce every pixel and is refused before any buffer
    // is sized.
    const std::uint64_t smallest_body = (pixels + 127) / 128 * (reduced ? 2 : 13);
    if (header.body_size < smallest_body)
        return refuse(file_name, "Image data missing");

    // After this read the stream sits at the map (reduced) or at the trailing string.
    std::vector<std::uint8_t> body = file__read_bytes(stream, header.body_size);
    XYZ_to_device translate(header.illuminant, header.observer, options);
    image_generic result;
    result.width = header.width;
    result.height = header.height;
    result.source_width = header.width;
    result.source_height = header.height;
    result.flag = 1;
    record_reader records(body, pixels);
    pixel_progress advance;

    if (reduced) {
        // Two outer steps: one after decoding the indices, one after translating the map.
        progress_range outer("Reading 8 bit XYZs...", 2);
        result.pixels.resize(pixels);
        {
            progress_range reading("Reading Bitmap...", pixels);
            const bool decoded = records.decode(
                1,
                [&](const std::uint8_t* data, std::uint64_t at, std::uint64_t n) {
                    // Literal records copy index bytes straight into the pixels; repeat records
                    // fill n pixels with a single index.
                    std::memcpy(result.pixels.data() + at, data, n);
                    advance.add(n);
                },
                [&](const std::uint8_t* data, std::uint64_t at, std::uint64_t n) {
                    std::memset(result.pixels.data() + at, *data, n);
                    advance.add(n);
                });
            if (!decoded)
                return refuse(file_name, "Image data damaged");
        }
        progress__step();
        {
            progress_range calculating("Calculating XYZs...", map_entries);
            // Read after the body, where the map follows the records in the file; its size was
            // checked against the file above.
            const std::vector<std::uint8_t> map = file__read_bytes(stream, map_bytes);
            for (std::size_t i = 0; i < map_entries; ++i) {
                // Each entry goes through the same cache, so repeated map entries cost a single
                // translation.
                const image_generic_rgb rgb = translate(map.data() + i * triple_bytes);
                result.red_map[i] = rgb[0];
                result.green_map[i] = rgb[1];
                result.blue_map[i] = rgb[2];
                progress__step();
            }
        }
        progress__step();
        result.depth_kind = image_generic_8_bit;
        result.source_format = image_XYZ_colour_reduced;
        result.colour_style = image_generic_colour_reduced;
        result.full_format_name = "Corvantix QUASPECT XYZ (8 Bit)";
        result.short_format_name = "XYZ (8 Bit)";
    } else {
        // Three bytes per pixel, R, G, B, written at pixel index × 3 by put.
        result.pixels.resize(pixels * 3);
        progress_range reading("Reading XYZ Bitmap...", pixels);
        auto put = [&](std::uint64_t at, const image_generic_rgb& rgb) {
            std::memcpy(result.pixels.data() + at * 3, rgb.data(), 3);
        };
        const bool decoded = records.decode(
            triple_bytes,
            [&](const std::uint8_t* data, std::uint64_t at, std::uint64_t n) {
                for (std::uint64_t i = 0; i < n; ++i)
                    put(at + i, translate(data + i * triple_bytes));
                advance.add(n);
            },
            [&](const std::uint8_t* data, std::uint64_t at, std::uint64_t n) {
                // A repeat record's triple is translated once for all n pixels.
                const image_generic_rgb rgb = translate(data);
                for (std::uint64_t i = 0; i < n; ++i)
                    put(at + i, rgb);
                advance.add(n);
            });
        if (!decoded)
            return refuse(file_name, "Image data damaged");
        result.depth_kind = image_generic_24_bit;
        result.source_format = image_XYZ_full_colour;
        result.colour_style = image_generic_full_colour;
        result.full_format_name = "Corvantix QUASPECT XYZ (24 Bit)";
        result.short_format_name = "XYZ (24 Bit)";
    }
    // A missing trailing string counts as missing data even after a good body; an empty string
    // leaves the result without a file name.
    if (file__remaining(stream) < 4)
        return refuse(file_name, "Image data missing");
    const std::string trailing = file__read_string(stream);
    if (!trailing.empty())
        result.file_name = trailing;
    // The caller's image is replaced only after every check has passed.
    image = std::move(result);
    return true;
}

bool image_XYZ__build_from_image_generic(const image_generic& source, std::string_view source_name,
                                         std::string_view file_name, std::uint32_t source_type,
                                         std::uint32_t requested_kind,
                                         const image_convert_options& options) {
    constexpr const char* function = "image_XYZ__build_from_image_generic";
    bool reduced = false;
    // image_type_XYZ keeps the source's own depth; the other two kinds force it.
    switch (requested_kind) {
    case image_type_XYZ:
        reduced = source.depth_kind == image_generic_8_bit;
        break;
    case image_type_XYZ_colour_reduced:
        reduced = true;
        break;
    case image_type_XYZ_full_colour:
        reduced = false;
        break;
    default:
        warning__report(function, "Conversion to formats other than 8 or 24 bit NOT SUPPORTED");
        return false;
    }
    // An image with no pixels, inconsistent fields or an unsupported size is refused before any
    // file is touched.
    if (source.pixels.empty() || !image_generic__is_consistent(source) ||
        !image_generic__size_is_acceptable(source.width, source.height)) {
        warning__report(function, "Generic image holds no pixels");
        return false;
    }

    // The caller's image stays as it is: depth changes work on a copy.
    image_generic copy;
    const image_generic* image = &source;
    // A copy is made only when the requested depth differs; otherwise image points at the caller's
    // source.
    if (reduced != (source.depth_kind == image_generic_8_bit)) {
        copy = source;
        if (!(reduced ? image_generic__reduce_to_8_bit(copy)
                      : image_generic__expand_to_24_bit(copy)))
            return false;
        image = &copy;
    }

    image_XYZ_header header;
    header.version = reduced ? image_XYZ_colour_reduced : image_XYZ_full_colour;
    header.original_format = source_type;
    header.width = image->width;
    header.height = image->height;
    header.original_name = name_without_directory(source_name);
    // Cut to 475 characters so the name plus its zero fits the 476-byte field; the length counts
    // that zero, so "a.tif" gives 6.
    if (header.original_name.size() > image_XYZ_name_bytes - 1)
        header.original_name.resize(image_XYZ_name_bytes - 1);
    header.original_name_length = static_cast<std::uint32_t>(header.original_name.size() + 1);
    header.illuminant = options.illuminant;
    header.observer = options.observer;

    // Every write goes to a replacement that takes the target's place only on the commit at the
    // end, so returning early leaves the target as it was.
    file_replacement out(file_name, function);
    file_stream& stream = out.stream();
    // This first header carries body_size 0 and only reserves the 512 bytes; it is rewritten once
    // the body size is known.
    if (!file__write_bytes(stream, header_bytes(header)))
        return false;

    // Each distinct device colour is translated to XYZ once.
    std::unordered_map<std::uint32_t, std::array<std::uint8_t, triple_bytes>> XYZ_of;
    // Packs R, G, B into one 24-bit key, (1, 2, 3) becoming 0x010203. The returned reference stays
    // valid across later inserts, because unordered_map does not move its elements on rehash.
    auto XYZ_bytes = [&](const image_generic_rgb& rgb) -> const std::array<std::uint8_t, 12>& {
        const std::uint32_t packed =
            std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
        auto found = XYZ_of.find(packed);
        if (found != XYZ_of.end())
            return found->second;
        const colour device = colour__build(colour_RGB_device, options.illuminant, options.observer,
                                            rgb[0], rgb[1], rgb[2]);
        const colour XYZ = translate__colour_specification(
            device, colour_CIE_XYZ, options.illuminant, options.observer,
            options.chromatic_adaptation ? 1 : 0, gamut_argument(options));
        std::array<std::uint8_t, triple_bytes> bytes;
        // Each coordinate's float bits are stored high byte first, the form get_f32 reads back.
        for (int c = 0; c < 3; ++c)
            put_u32(bytes.data() + 4 * c, std::bit_cast<std::uint32_t>(XYZ.coordinates[c]));
        return XYZ_of.emplace(packed, bytes).first->second;
    };

    const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
    std::uint64_t body_size = 0;
    std::vector<std::uint8_t> record;
    // The running body size must fit the header's 32-bit field; beyond 4294967295 bytes the write
    // stops with false.
    auto write_record = [&]() {
        body_size += record.size();
        return body_size <= std::numeric_limits<std::uint32_t>::max() &&
               file__write_bytes(stream, std::span<const std::uint8_t>(record));
    };
    pixel_progress advance;
    bool ok = true;
    if (!reduced) {
        const std::uint8_t* p = image->pixels.data();
        auto rgb_at = [&](std::uint64_t i) {
            return image_generic_rgb{p[3 * i], p[3 * i + 1], p[3 * i + 2]};
        };
        progress_range calculating("Calculating XYZs...", pixels);
        ok = encode_runs(
            pixels,
            [&](std::uint64_t i, std::uint64_t j) {
                return std::memcmp(p + 3 * i, p + 3 * j, 3) == 0;
            },
            [&](std::uint64_t i, std::uint64_t n) {
                // A full-colour repeat record is 13 bytes: 128 + n, then one triple.
                record.assign(1, static_cast<std::uint8_t>(128 + n));
                const auto& XYZ = XYZ_bytes(rgb_at(i));
                record.insert(record.end(), XYZ.begin(), XYZ.end());
                advance.add(n);
                return write_record();
            },
            [&](std::uint64_t i, std::uint64_t n) {
                // A full-colour literal record is 1 + 12 × n bytes.
                record.assign(1, static_cast<std::uint8_t>(n));
                for (std::uint64_t k = 0; k < n; ++k) {
                    const auto& XYZ = XYZ_bytes(rgb_at(i + k));
                    record.insert(record.end(), XYZ.begin(), XYZ.end());
                }
                advance.add(n);
                return write_record();
            });
    } else {
        const std::uint8_t* p = image->pixels.data();
        progress_range outer("Writing XYZs...", 2);
        {
            progress_range encoding("Run Length Encoding...", pixels);
            ok = encode_runs(
                pixels, [&](std::uint64_t i, std::uint64_t j) { return p[i] == p[j]; },
                [&](std::uint64_t i, std::uint64_t n) {
                    // Reduced records hold index bytes: a repeat is 2 bytes and a literal 1 + n.
                    record = {static_cast<std::uint8_t>(128 + n), p[i]};
                    advance.add(n);
                    return write_record();
                },
                [&](std::uint64_t i, std::uint64_t n) {
                    record.assign(1, static_cast<std::uint8_t>(n));
                    record.insert(record.end(), p + i, p + i + n);
                    advance.add(n);
                    return write_record();
                });
        }
        progress__step();
        if (ok) {
            progress_range calculating("Calculating XYZs...", map_entries);
            std::vector<std::uint8_t> map;
            map.reserve(map_entries * triple_bytes);
            // The map is built from the generic image's 256 colour entries in index order and
            // written after the body, where the reader expects it.
            for (std::size_t i = 0; i < map_entries; ++i) {
                const auto& XYZ =
                    XYZ_bytes({image->red_map[i], image->green_map[i], image->blue_map[i]});
                map.insert(map.end(), XYZ.begin(), XYZ.end());
                progress__step();
            }
            ok = file__write_bytes(stream, std::span<const std::uint8_t>(map));
        }
        progress__step();
    }
    if (!ok)
        return false;

    // The trailing string, or a 32-bit zero when the image has no file name.
    ok = image->file_name ? file__write_string(stream, *image->file_name)
                          : file__write_u32(stream, 0);
    // Set before the rewrite at offset 0; write_record already kept body_size within 32 bits, so
    // the cast preserves it.
    header.body_size = static_cast<std::uint32_t>(body_size);
    if (!ok)
        return false;
    file__set(stream, 0);
    // Commit runs only when the final header write has succeeded.
    return file__write_bytes(stream, header_bytes(header)) && out.commit();
}

std::string image_XYZ__conversion_name(std::uint32_t type) {
    switch (type) {
    case image_type_XYZ:
        return "XYZ to LCh";
    case image_type_XYZ_colour_reduced:
    case image_type_XYZ_full_colour:
        return "XYZ to RGB";
    default:
        return "XYZ to Unknown";
    }
}

std::optional<LCh_image> image_XYZ__to_LCh(std::string_view file_name,
                                           std::optional<std::string_view> destination,
                                           const image_convert_options& options) {
    // Two outer steps: one after reading and one after converting.
    progress_range outer("Converting XYZ", 2);
    image_generic generic;
    {
        progress_range reading("from XYZ", 1);
        if (!image_XYZ__build_image_generic(file_name, generic, options))
            return std::nullopt;
    }
    progress__step();
    std::optional<LCh_image> image;
    {
        progress_range converting("To LCh", 1);
        // An empty destination counts as none, so nothing is saved.
        const bool keep = destination && !destination->empty();
        image = image__convert(generic, destination, keep, options);
    }
    progress__step();
    return image;
}
