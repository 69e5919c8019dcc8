/*
 * Reads and writes IRIS image files. Their big-endian 512-byte header is followed either by each
 * channel's rows stored verbatim, one channel after another, or by tables of row offsets and
 * lengths and then run-length rows. Reading loads the whole file, derives width, height and
 * channel count from the header, and estimates from the bytes present whether enough of the image
 * can be produced. It then decodes each row into a top-first greyscale or interleaved RGB buffer,
 * reporting truncation without failing. Writing always uses run-length storage:
 * image_Iris_RGB__compress_row packs each row, and the offset and length tables are filled in as
 * rows are appended to one buffer.
 */
#include "toolbox/image/formats/image_IRIS.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/image/formats/image_type.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Magic number held in the first two bytes, big-endian.
constexpr std::uint32_t iris_magic = 474;
// Header size; the scanline tables or the verbatim data start here.
constexpr std::size_t iris_header_bytes = 512;
// The bytes holding every header field that is read: magic, storage, bytes per channel, dimension
// and the three sizes.
constexpr std::size_t iris_header_fields_bytes = 12;
// Images up to this size read from any file that holds their header, their missing part zero.
constexpr std::uint64_t iris_small_pixel_bytes = 64 << 10;

// Big-endian; the caller must have checked that the bytes exist.
std::uint32_t be16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 8 | b[at + 1];
}
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return be16(b, at) << 16 | be16(b, at + 2);
}

// Decodes one run-length row from `in` into at most `width` bytes; false when the input ends
// before the closing zero (the rest of the row stays zero).
bool expand_row(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    std::size_t i = 0, o = 0;
    while (i < in.size()) {
        // Each packet byte holds a count in its low 7 bits and, in its top bit, literal versus
        // run: 0x83 a b c 0x05 7 0x00 gives a b c 7 7 7 7 7.
        const std::uint32_t count = in[i] & 127;
        const bool literal = (in[i++] & 128) != 0;
        // A zero count closes the row.
        if (count == 0)
            return true;
        if (literal) {
            for (std::uint32_t k = 0; k < count; ++k, ++i) {
                if (i >= in.size())
                    return false;
                // Bytes beyond `out` are consumed but dropped, so an overlong row cannot overrun.
                if (o < out.size())
                    out[o++] = in[i];
            }
        } else {
            if (i >= in.size())
                return false;
            const std::uint8_t value = in[i++];
            for (std::uint32_t k = 0; k < count && o < out.size(); ++k)
                out[o++] = value;
        }
    }
    // The input ran out without the closing zero.
    return false;
}

} // namespace

bool image_Iris_RGB__build_image_generic(std::string_view file_name, image_generic& image) {
    const std::string name = std::filesystem::path(file_name).filename().string();
    bool writable = false, exists = false;
    file_stream stream = file__open_flags(file_name, writable, exists);
    // A failed open is reported here with the file's base name; reading then goes through the
    // stream.
    if (!stream.is_open()) {
        warning__report(name, "can't open file");
        return false;
    }
    return image_Iris_RGB__read_from_stream(stream, name, image);
}

bool image_Iris_RGB__read_from_stream(file_stream& stream, std::string_view name,
                                      image_generic& image) {
    // The rest of the stream is read at once; every offset below is clamped to or checked against
    // this size.
    const std::vector<std::uint8_t> bytes =
        file__read_bytes(stream, static_cast<std::size_t>(file__remaining(stream)));
    auto refuse = [&](const std::string& message) {
        warning__report(name, message);
        return false;
    };
    // The header fields end at byte 12; data missing after them reads as a truncated image.
    if (bytes.size() < iris_header_fields_bytes)
        return refuse("error in header info");
    if (be16(bytes, 0) != iris_magic)
        return refuse("bad magic number");
    // Byte 3 gives the bytes per channel; only 1 is read, and byte 2 gives the storage.
    if (bytes[3] != 1)
        return refuse("image must have 1 byte per pix chan");
    // Storage 1 is run-length; every other code is read as verbatim. The colour-map field is
    // not looked at: its images read as ordinary ones.
    const bool rle = bytes[2] == 1;
    // The z size decides the channels whatever the dimension; a lower dimension may leave the
    // sizes it does not use at 0.
    const std::uint32_t dimension = be16(bytes, 4);
    const std::uint32_t width = be16(bytes, 6);
    // Example: dimension 1 with width 100 and y and z sizes of 0 gives one grey row of 100 pixels.
    const std::uint32_t height = dimension < 2 && be16(bytes, 8) == 0 ? 1 : be16(bytes, 8);
    const std::uint32_t channels = dimension < 3 && be16(bytes, 10) == 0 ? 1 : be16(bytes, 10);
    if (width == 0 || height == 0 || channels == 0)
        return refuse("IRIS image has no pixels");
    if (!image_generic__size_is_acceptable(width, height))
        return refuse("IRIS image is too large");
    // One table entry for each row of every channel, whether the channel is kept or not.
    const std::uint64_t rows = std::uint64_t{height} * channels;
    // Offsets come first, then lengths, 4 bytes each per row: height 10 with 3 channels needs 240
    // table bytes, so a file of fewer than 752 bytes is refused.
    if (rle && iris_header_bytes + 8 * rows > bytes.size())
        return refuse("error reading scanline tables");
    // Three or more channels read as RGB, with any beyond the third ignored; two channels read
    // only the first, as grey.
    const bool colour = channels >= 3;
    const std::uint32_t planes = colour ? 3 : 1;
    const std::uint64_t pixel_bytes = image_generic__pixel_bytes(
        width, height, colour ? image_generic_24_bit : image_generic_8_bit);

    // What the file can produce of the channels that are kept, before anything is allocated: the
    // verbatim bytes present, or what each row's bytes can expand to (at most 127 pixels from a
    // two-byte run).
    std::uint64_t producible = 0;
    for (std::uint32_t z = 0; z < planes; ++z) {
        if (!rle) {
            // Verbatim channel z fills height * width bytes starting at 512 + z * height * width;
            // the clamp counts only the part inside the file.
            const std::uint64_t start = iris_header_bytes + std::uint64_t{z} * height * width;
            const std::uint64_t end = start + std::uint64_t{height} * width;
            producible += std::clamp<std::uint64_t>(bytes.size(), start, end) - start;
            continue;
        }
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::size_t entry = y + std::size_t{z} * height;
            const std::uint32_t offset = be32(bytes, iris_header_bytes + 4 * entry);
            const std::uint32_t length = be32(bytes, iris_header_bytes + 4 * (rows + entry));
            // 2w + 10 is the longest row accepted, the same bound the writer checks.
            if (length > 2 * std::uint64_t{width} + 10)
                return refuse("rlebuf too small (corrupt image file?)");
            const std::uint64_t have =
                offset < bytes.size() ? std::min<std::uint64_t>(length, bytes.size() - offset) : 0;
            // A row with 4 bytes present can yield 2 * 127 = 254 pixels, capped at the width.
            producible += std::min<std::uint64_t>(width, have / 2 * 127);
        }
    }
    // A damaged file still reads with its missing part zero, as long as the file produces at
    // least half of the image or the image is small.
    if (!image_generic__plausible_for_file(pixel_bytes, producible, 2, iris_small_pixel_bytes))
        return refuse("IRIS file of " + std::to_string(bytes.size()) + " bytes cannot hold " +
                      std::to_string(width) + " x " + std::to_string(height) + " pixels");

    // Rows are stored bottom first, one channel after the other; each is decoded into `row`
    // and spread into its channel of the top-first pixels.
    std::vector<std::uint8_t> pixels(pixel_bytes, 0);
    std::vector<std::uint8_t> row(width);
    bool complete = true;
    {
        progress_range progress(colour ? "Loading TrueColour IRIS image data..."
                                       : "Loading Greyscale IRIS image data...",
                                height);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t z = 0; z < planes; ++z) {
                // `row` is reused and decoding may stop short, so it is cleared for each channel
                // row.
                std::fill(row.begin(), row.end(), std::uint8_t{0});
                if (rle) {
                    const std::size_t entry = y + std::size_t{z} * height;
                    const std::uint32_t offset = be32(bytes, iris_header_bytes + 4 * entry);
                    const std::uint32_t length =
                        be32(bytes, iris_header_bytes + 4 * (rows + entry));
                    // Offsets past the end give an empty span, which expand_row reports as
                    // incomplete.
                    const std::size_t start = std::min<std::size_t>(offset, bytes.size());
                    const std::size_t have = std::min<std::size_t>(length, bytes.size() - start);
                    if (!expand_row(std::span(bytes).subspan(start, have), row))
                        complete = false;
                } else {
                    // Verbatim row y of channel z sits at 512 + (z * height + y) * width.
                    const std::uint64_t start = std::min<std::uint64_t>(
                        iris_header_bytes + (std::uint64_t{z} * height + y) * width, bytes.size());
                    const std::size_t have = static_cast<std::size_t>(
                        std::min<std::uint64_t>(width, bytes.size() - start));
                    if (have < width)
                        complete = false;
                    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), have,
                                row.begin());
                }
                // File row y becomes image row height - 1 - y; channels interleave with a stride
                // of `planes`.
                std::uint8_t* out = pixels.data() + std::size_t{height - 1 - y} * width * planes;
                for (std::uint32_t x = 0; x < width; ++x)
                    out[std::size_t{x} * planes + z] = row[x];
            }
            progress__step();
        }
    }
    if (!complete)
        warning__report(name, "File appears to be truncated.");
    image.pixels = std::move(pixels);
    image.width = image.source_width = width;
    image.height = image.source_height = height;
    image.depth_kind = colour ? image_generic_24_bit : image_generic_8_bit;
    image.source_format = image_type_IRIS_RLE;
    image.colour_style = colour ? image_generic_full_colour : image_generic_greyscale;
    // Colour images get zeroed maps; greyscale ones get an identity ramp, so index k shows grey k.
    image.red_map = image.green_map = image.blue_map = image_generic_map{};
    if (!colour)
        for (int k = 0; k < 256; ++k)
            image.red_map[k] = image.green_map[k] = image.blue_map[k] =
                static_cast<std::uint8_t>(k);
    // Both texts are formatted through one 128-byte buffer and cut if longer.
    char text[128];
    std::snprintf(text, sizeof text,
                  colour ? "IRIS RGB format%s  (%ld bytes)"
                         : "IRIS Greyscale format%s  (%ld bytes)",
                  rle ? ", RLE compressed." : ".", static_cast<long>(bytes.size()));
    image.full_format_name = text;
    std::snprintf(text, sizeof text, colour ? "%dx%d IRIS RGB." : "%dx%d IRIS Greyscale.",
                  static_cast<int>(width), static_cast<int>(height));
    image.short_format_name = text;
    image.file_name.reset();
    return true;
}

// Packs a row in the form expand_row reads: literal packets (128 + n, then n bytes) and run
// packets (n, then the value), with n at most 126, and a closing zero. Example: a b c c c c d
// becomes 130 a b, 4 c, 129 d, 0.
std::vector<std::uint8_t> image_Iris_RGB__compress_row(std::span<const std::uint8_t> row) {
    std::vector<std::uint8_t> out;
    const std::size_t n = row.size();
    std::size_t i = 0;
    while (i < n) {
        // The literal stretch ends where three equal values begin.
        std::size_t j = i;
        // Only three or more equal bytes start a run; a pair of equal bytes stays in the literal,
        // including at the end of the row.
        while (j < n && !(j + 2 < n && row[j] == row[j + 1] && row[j] == row[j + 2]))
            ++j;
        for (std::size_t s = i; s < j;) {
            const std::size_t take = std::min<std::size_t>(126, j - s);
            out.push_back(static_cast<std::uint8_t>(128 + take));
            out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(s),
                       row.begin() + static_cast<std::ptrdiff_t>(s + take));
            s += take;
        }
        std::size_t k = j;
        // When j reached n the run is empty and only the literal was written.
        while (k < n && row[k] == row[j])
            ++k;
        for (std::size_t s = j; s < k;) {
            const std::size_t take = std::min<std::size_t>(126, k - s);
            out.push_back(static_cast<std::uint8_t>(take));
            out.push_back(row[j]);
            s += take;
        }
        i = k;
    }
    out.push_back(0);
    return out;
}

namespace {

// Big-endian writes into a buffer that is already sized.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v >> 16);
    put16(out, at + 2, v & 0xFFFF);
}

} // namespace

bool image_Iris_RGB__build_from_image_generic(const image_generic& image,
                                              std::string_view file_name) {
    constexpr const char* function = "image_Iris_RGB__build_from_image_generic";
    if (image.depth_kind != image_generic_8_bit && image.depth_kind != image_generic_24_bit) {
        warning__report(function, "Unknown format NOT SUPPORTED");
        return false;
    }
    if (image.depth_kind == image_generic_8_bit && image.colour_style != image_generic_greyscale) {
        warning__report(function, "Conversion from Colour to Greyscale images NOT SUPPORTED");
        return false;
    }
    if (!image_generic__is_consistent(image) || image.width == 0 || image.height == 0) {
        warning__report(function, "Image pixels do not match its size");
        return false;
    }
    // The sizes are stored in 16-bit header fields.
    if (image.width > 65535 || image.height > 65535) {
        warning__report(function, "IRIS sides are limited to 65535 pixels");
        return false;
    }
    const std::uint32_t w = image.width, h = image.height;
    // Only full colour keeps three channels; every other style is written as one grey channel.
    const bool grey = image.colour_style != image_generic_full_colour;
    const std::uint32_t channels = grey ? 1 : 3;
    // The header and both tables are zero-filled up front; table entries are written as each row
    // is appended.
    std::vector<std::uint8_t> out(iris_header_bytes + 8 * std::size_t{h} * channels, 0);
    put16(out, 0, iris_magic);
    // Storage 1 for run-length and 1 byte per channel, which the reader requires.
    out[2] = 1;
    out[3] = 1;
    // Dimension 2 for a single grey plane, 3 for RGB.
    put16(out, 4, grey ? 2 : 3);
    put16(out, 6, w);
    put16(out, 8, h);
    put16(out, 10, channels);
    put32(out, 12, 0);
    // Values 0 and 255 go at bytes 12 and 16, then an 8-byte name, terminating zero included, at
    // byte 24.
    put32(out, 16, 255);
    std::copy_n("no name", 8, out.begin() + 24);

    std::vector<std::uint8_t> row(w);
    {
        progress_range progress("Compressing IRIS image...", h);
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint32_t image_row = h - 1 - y; // stored rows run from the bottom
            for (std::uint32_t z = 0; z < channels; ++z) {
                for (std::uint32_t x = 0; x < w; ++x) {
                    const image_generic_rgb rgb = image_generic__pixel(image, x, image_row);
                    // The weights sum to 256: pure red 255 gives 79 * 255 >> 8 = 78.
                    row[x] = grey ? static_cast<std::uint8_t>(
                                        (79 * rgb[0] + 156 * rgb[1] + 21 * rgb[2]) >> 8)
                                  : rgb[z];
                }
                const std::vector<std::uint8_t> packed = image_Iris_RGB__compress_row(row);
                // Rows longer than the 2w + 10 the reader accepts are reported as an error.
                if (packed.size() > 2 * std::size_t{w} + 10)
                    error__report("Iris_RGB", "WriteIRIS: rlebuf is too small");
                // Offsets and lengths are 32 bits, so the buffer is checked against that limit
                // before the offset is written.
                if (out.size() + packed.size() > 0xFFFFFFFFu) {
                    warning__report(function, "Image too large for an IRIS file");
                    return false;
                }
                // The tables are channel-major, while the data is appended row by row with
                // channels interleaved.
                const std::size_t entry = y + std::size_t{z} * h;
                put32(out, iris_header_bytes + 4 * entry, static_cast<std::uint32_t>(out.size()));
                put32(out, iris_header_bytes + 4 * (std::size_t{h} * channels + entry),
                      static_cast<std::uint32_t>(packed.size()));
                out.insert(out.end(), packed.begin(), packed.end());
            }
            progress__step();
        }
    }
    file_replacement file(file_name, function);
    // The file is committed only when the write succeeded.
    return file__write_bytes(file.stream(), std::span<const std::uint8_t>(out)) && file.commit();
}
