/*
 * Reads and writes BMP files through whole-file byte buffers. Reading loads the file into memory,
 * parses the headers with a little-endian reader that tracks its bounds, and loads the colour
 * table into three maps. It then either hands the rest to the run-length decoder or unpacks the
 * padded rows itself, and fills the image only after every check has passed. Writing turns 8-bit
 * images, and 24-bit greyscale ones, into an index picture with a compacted colour table stored at
 * 1, 4 or 8 bits; 24-bit colour stays at 24 bits. The whole file is built in a vector and written
 * to a replacement file in one call.
 */
#include "toolbox/image/formats/image_BMP.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/image/formats/image_type.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// Little-endian reads from a byte buffer; `ok` turns false at the first read past its end.
struct byte_reader {
    // The reader only borrows the buffer, which must outlive it; callers also move `at` directly,
    // as the BMP reader does when it jumps to the pixel offset and walks the rows.
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool ok = true;

    // Past the end it yields 0 instead of failing, so a header can be read field by field and
    // checked once through `ok`.
    std::uint32_t u8() {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return bytes[at++];
    }
    std::uint32_t u16() {
        // The low byte is read into its own variable first because the two operands of | are
        // unsequenced; reading both in one expression could swap the bytes.
        const std::uint32_t low = u8();
        return low | u8() << 8;
    }
    std::uint32_t u32() {
        // Same ordering reason as u16: the first 16 bits read are the low half.
        const std::uint32_t low = u16();
        return low | u16() << 16;
    }
    void skip(std::size_t n) {
        // Compares against the bytes left rather than computing at + n, so a huge n cannot wrap; a
        // skip beyond the end parks `at` at the end and clears `ok`.
        if (bytes.size() - std::min(at, bytes.size()) < n) {
            at = bytes.size();
            ok = false;
        } else {
            at += n;
        }
    }
};

// Formats into a 256-byte buffer, so longer text is cut at 255 characters.
std::string printf_text(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The 40-byte information header and the longer sizes built on it; all are read through their
// first 40 bytes.
bool is_windows_header(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// Decodes RLE8 or RLE4 data, whose rows run from the bottom, into top-first pixels; every run
// is clipped to the image. False when the data ends before the image is complete without an
// end of bitmap.
bool decode_rle(byte_reader& in, std::uint32_t bits, std::uint32_t width, std::uint32_t height,
                std::vector<std::uint8_t>& pixels) {
    // x and y are 64-bit so deltas and long runs far past the image cannot wrap; y counts rows
    // from the bottom.
    std::uint64_t x = 0, y = 0;
    auto put = [&](std::uint8_t value) {
        // Writes outside the image are dropped but still advance x, so clipping never shifts the
        // pixels that follow.
        if (x < width && y < height)
            pixels[(height - 1 - y) * width + x] = value;
        ++x;
    };
    while (y < height) {
        // Each record is two bytes: a count and a value, or a zero count followed by an escape
        // code.
        const std::uint32_t count = in.u8();
        const std::uint32_t code = in.u8();
        if (!in.ok)
            return false;
        if (count > 0) {
            // Encoded run: with 4 bits the two nibbles alternate, high first, so count 5 of value
            // 0x12 gives 1, 2, 1, 2, 1.
            for (std::uint32_t i = 0; i < count; ++i)
                put(bits == 8 ? code
                              : static_cast<std::uint8_t>(i % 2 == 0 ? code >> 4 : code & 15));
        } else if (code == 0) {
            // End of line: the next row up begins at its left edge.
            x = 0;
            ++y;
        } else if (code == 1) {
            // End of bitmap: rows not reached stay zero and the data counts as complete.
            return true;
        } else if (code == 2) {
            // Delta: moves right by the first byte and up by the second; a move above the top row
            // ends the loop.
            x += in.u8();
            y += in.u8();
            if (!in.ok)
                return false;
        } else {
            // An absolute run of `code` pixels is stored in `stored` bytes, padded to an even
            // count: 8-bit code 5 takes 5 bytes plus one pad, 4-bit code 5 takes 3 bytes plus one
            // pad, and 4-bit code 3 takes 2 bytes and no pad.
            const std::uint32_t stored = bits == 8 ? code : (code + 1) / 2;
            for (std::uint32_t i = 0; i < code; ++i) {
                const std::uint32_t byte = in.u8();
                if (bits == 8) {
                    put(static_cast<std::uint8_t>(byte));
                } else {
                    put(static_cast<std::uint8_t>(byte >> 4));
                    // The inner increment spends a pixel on the low nibble, so an odd code leaves
                    // the last low nibble unused.
                    if (++i < code)
                        put(static_cast<std::uint8_t>(byte & 15));
                }
            }
            if (stored % 2 == 1)
                in.u8();
            if (!in.ok)
                return false;
        }
    }
    // Reaching the top without an end-of-bitmap code is still accepted as complete.
    return true;
}

} // namespace

// Opens the file and passes only its base name, which heads any warnings.
bool image_bmp__build_image_generic(std::string_view file_name, image_generic& image) {
    file_stream stream = file__open(file_name);
    const std::string name = std::filesystem::path(file_name).filename().string();
    return image_bmp__read_from_stream(stream, name, image);
}

bool image_bmp__read_from_stream(file_stream& stream, std::string_view name, image_generic& image) {
    // The whole file is held: it is no larger than what is on disk, and every count below is
    // checked against it.
    const std::vector<std::uint8_t> bytes =
        file__read_bytes(stream, static_cast<std::size_t>(file__remaining(stream)));
    // Every refusal returns before `image` is touched, so a refused file leaves the image as it
    // was.
    auto refuse = [&](const std::string& message) {
        warning__report(name, message);
        return false;
    };
    byte_reader in{bytes};
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return refuse("file type != 'BM'");
    // Moves to byte 10, where the file header keeps the pixel offset; the signature was already
    // checked directly in `bytes`.
    in.skip(10);
    const std::uint32_t pixel_offset = in.u32();
    const std::uint32_t header_size = in.u32();
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, compression = 0, colours_used = 0;
    if (is_windows_header(header_size)) {
        // Windows sizes are signed 32-bit: a height field of 0xFFFFFF9C becomes -100, which later
        // marks 100 rows stored from the top.
        width = static_cast<std::int32_t>(in.u32());
        height = static_cast<std::int32_t>(in.u32());
        planes = in.u16();
        bits = in.u16();
        compression = in.u32();
        // Skips the image-size field and the two resolution fields, none of which are used.
        in.skip(12);
        colours_used = in.u32();
        // Skips the important-colours field and whatever the longer headers add beyond 40 bytes,
        // for example 84 bytes for a 124-byte header.
        in.skip(4 + (header_size - 40));
    } else if (header_size == 12) {
        // OS/2 headers hold unsigned 16-bit sizes, so they are never top-down and carry no
        // compression or colour count.
        width = in.u16();
        height = in.u16();
        planes = in.u16();
        bits = in.u16();
    } else if (in.ok) {
        return refuse(printf_text("Unsupported BMP header size (%u bytes)", header_size));
    }
    if (!in.ok)
        return refuse("EOF reached in file header");
    // Compression codes: 0 none, 1 RLE8, 2 RLE4.
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || planes != 1 || compression > 2)
        return refuse(printf_text("Bogus BMP File!  (bitCount=%d, Planes=%d, Compression=%d)",
                                  static_cast<int>(bits), static_cast<int>(planes),
                                  static_cast<int>(compression)));
    // Each compression must match its depth: RLE8 only with 8 bits and RLE4 only with 4; 1- and
    // 24-bit data must be uncompressed.
    if ((compression != 0 && (bits == 1 || bits == 24)) || (compression == 2 && bits == 8) ||
        (compression == 1 && bits == 4))
        return refuse(printf_text("Bogus BMP File!  (bitCount=%d, Compression=%d)",
                                  static_cast<int>(bits), static_cast<int>(compression)));
    const bool top_down = height < 0;
    height = top_down ? -height : height;
    if (width < 0)
        return refuse("BMP files with a negative width are not supported");
    if (top_down && compression != 0)
        return refuse("Top-down BMP files cannot be compressed");
    if (width == 0 || height == 0)
        return refuse("BMP image has no pixels");
    // Width and height are both positive here, so the casts keep their values.
    if (!image_generic__size_is_acceptable(static_cast<std::uint64_t>(width),
                                           static_cast<std::uint64_t>(height)))
        return refuse(printf_text("BMP image of %lld x %lld pixels is too large",
                                  static_cast<long long>(width), static_cast<long long>(height)));

    // Value-initialised maps leave the entries beyond the file's table at zero.
    image_generic_map red{}, green{}, blue{};
    if (bits != 24) {
        // A colours_used of 0 means the full table for the depth, for example 16 entries for 4
        // bits; it is always 0 for OS/2 files.
        const std::uint32_t entries = colours_used != 0 ? colours_used : 1u << bits;
        if (entries > 256)
            return refuse(printf_text("BMP colour table of %u entries (at most 256)", entries));
        for (std::uint32_t i = 0; i < entries; ++i) {
            blue[i] = static_cast<std::uint8_t>(in.u8());
            green[i] = static_cast<std::uint8_t>(in.u8());
            red[i] = static_cast<std::uint8_t>(in.u8());
            // Windows tables keep a fourth, unused byte per entry; OS/2 tables have three.
            if (header_size != 12)
                in.u8();
        }
        if (!in.ok)
            return refuse("EOF reached in BMP colormap");
    }
    // An offset inside the headers or the table is taken as "right after the table".
    if (header_size != 12 && pixel_offset > in.at)
        in.at = std::min<std::size_t>(pixel_offset, bytes.size());

    // These narrowings keep the values, since both sides passed the size check and are positive.
    const std::uint32_t w = static_cast<std::uint32_t>(width);
    const std::uint32_t h = static_cast<std::uint32_t>(height);
    // Images below 24 bits are widened to one byte per palette index, so 1- and 4-bit files use
    // the 8-bit layout.
    const std::uint32_t depth = bits == 24 ? image_generic_24_bit : image_generic_8_bit;
    const std::uint32_t channels = bits == 24 ? 3 : 1;
    const std::uint64_t pixel_bytes = image_generic__pixel_bytes(w, h, depth);
    // Run-length coding turns two bytes into at most 255 pixels; uncompressed data must be at
    // least half there.
    const std::uint64_t max_expansion = compression != 0 ? 256 : bits < 8 ? 16 / bits : 2;
    // The factor is twice the pixels one file byte yields: 1 bit gives 8 per byte, so 16; 4 bits
    // give 2, so 4; 8 and 24 bits give 2. Only the bytes after the current position count.
    if (!image_generic__plausible_for_file(
            pixel_bytes, bytes.size() - std::min(in.at, bytes.size()), max_expansion))
        return refuse(
            printf_text("BMP file of %zu bytes cannot hold %u x %u pixels", bytes.size(), w, h));
    // Zero-filled, so pixels the data never reaches stay index 0 or black.
    std::vector<std::uint8_t> pixels(pixel_bytes, 0);
    bool complete = true;
    {
        const std::string title = printf_text("Loading BMP%u Image...", bits);
        progress_range progress(title.c_str(), h);
        // The decoder reports progress only as a whole, once it has finished.
        if (compression != 0) {
            complete = decode_rle(in, bits, w, h, pixels);
            progress__advance(static_cast<std::int32_t>(h));
        } else {
            // Rows are padded to multiples of 4 bytes: 10 pixels at 4 bits take (40 + 31) / 32 * 4
            // = 8 bytes, and 3 pixels at 24 bits take 12.
            const std::size_t row_bytes = (std::size_t{w} * bits + 31) / 32 * 4;
            // Reading stops after the first short row; the rows after it stay zero.
            for (std::uint32_t r = 0; r < h && complete; ++r) {
                const std::size_t start = in.at;
                // `have` is clamped to the bytes left, so a partial last row still yields the
                // pixels it holds.
                const std::size_t have =
                    std::min(row_bytes, bytes.size() - std::min(start, bytes.size()));
                complete = have == row_bytes;
                // In bottom-up files the first stored row becomes the bottom row of the top-first
                // buffer.
                const std::uint32_t y = top_down ? r : h - 1 - r;
                std::uint8_t* out = pixels.data() + std::size_t{y} * w * channels;
                const std::uint8_t* row = bytes.data() + start;
                // A short row converts only the pixels whose bits are fully present: 7 bytes of a
                // 24-bit row give 2 pixels.
                const std::size_t pixels_in_row = std::min<std::size_t>(w, have * 8 / bits);
                for (std::size_t x = 0; x < pixels_in_row; ++x) {
                    switch (bits) {
                    case 1:
                        // Bits run from the most significant down, so pixel 0 is bit 7 of the
                        // first byte.
                        out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
                        break;
                    case 4:
                        out[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
                        break;
                    case 8:
                        out[x] = row[x];
                        break;
                    default:
                        // The stored order is blue, green, red; the buffer takes red first.
                        out[3 * x] = row[3 * x + 2];
                        out[3 * x + 1] = row[3 * x + 1];
                        out[3 * x + 2] = row[3 * x];
                    }
                }
                // Moves past the padding as well, ready for the next row.
                in.at = start + have;
                progress__step();
            }
        }
    }
    // Truncation only warns; the partly filled image is still returned as a success.
    if (!complete)
        warning__report(name, "File appears truncated.  Winging it.\n");

    image.pixels = std::move(pixels);
    image.width = image.source_width = w;
    image.height = image.source_height = h;
    image.depth_kind = depth;
    image.red_map = red;
    image.green_map = green;
    image.blue_map = blue;
    image.source_format = image_type_BMP;
    image.colour_style = image_generic_full_colour;
    // Header size 64 gets no prefix, 12 is named OS/2, and every other accepted size is named
    // Windows.
    const char* kind = header_size == 12 ? "Old OS/2 " : header_size == 64 ? "" : "Windows ";
    const char* packing = compression == 1   ? ", RLE8 compressed"
                          : compression == 2 ? ", RLE4 compressed"
                                             : "";
    image.full_format_name =
        printf_text("%sBMP, %d bit%s per pixel%s.  (%ld bytes)", kind, static_cast<int>(bits),
                    bits == 1 ? "" : "s", packing, static_cast<long>(bytes.size()));
    image.short_format_name = printf_text("%dx%d BMP.", static_cast<int>(w), static_cast<int>(h));
    // Clears any file name the image held before.
    image.file_name.reset();
    return true;
}

namespace {

// Little-endian: low byte first.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The integer weights sum to 32, so white stays 255; R 100, G 50, B 0 gives (1100 + 800) >> 5 =
// 59.
std::uint8_t grey_of(std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    return static_cast<std::uint8_t>((11 * R + 16 * G + 5 * B) >> 5);
}

} // namespace

bool image_bmp__build_from_image_generic(const image_generic& image, std::string_view file_name,
                                         std::uint32_t type) {
    constexpr const char* function = "image_bmp__build_from_image_generic";
    // Only types in the range from image_type_BMP to image_type_BMP_24 are written.
    const bool known_type = type >= image_type_BMP && type <= image_type_BMP_24;
    if (!known_type ||
        (image.depth_kind != image_generic_8_bit && image.depth_kind != image_generic_24_bit)) {
        warning__report(function, "Unknown format NOT SUPPORTED");
        return false;
    }
    if (image.depth_kind == image_generic_8_bit && type == image_type_BMP_24) {
        warning__report(function, "Conversion from 8 bit to 24 bit images NOT SUPPORTED");
        return false;
    }
    // Checked before any pixel is read, since the loops below index pixels by width and height
    // alone.
    if (!image_generic__is_consistent(image) || image.width == 0 || image.height == 0) {
        warning__report(function, "Image pixels do not match its size");
        return false;
    }
    const std::uint32_t w = image.width, h = image.height;
    // The product is taken in size_t so that large images do not wrap at 32 bits.
    const std::size_t count = std::size_t{w} * h;

    // The 8-bit picture to write, its map and the number of map entries that count.
    std::vector<std::uint8_t> indices;
    image_generic_map red = image.red_map, green = image.green_map, blue = image.blue_map;
    std::uint32_t entries = 0;
    bool grey = image.colour_style == image_generic_greyscale;
    // A 24-bit greyscale image becomes an 8-bit picture of grey levels with an identity map of 256
    // entries.
    if (image.depth_kind == image_generic_24_bit && grey) {
        indices.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            indices[i] =
                grey_of(image.pixels[3 * i], image.pixels[3 * i + 1], image.pixels[3 * i + 2]);
        for (int k = 0; k < 256; ++k)
            red[k] = green[k] = blue[k] = static_cast<std::uint8_t>(k);
        entries = 256;
    } else if (image.depth_kind == image_generic_8_bit) {
        indices = image.pixels;
        // The requested type limits how many map entries count: 2 for BMP_1, 16 for BMP_4 and 256
        // for the others.
        entries = type == image_type_BMP_1 ? 2 : type == image_type_BMP_4 ? 16 : 256;
    }

    // 24-bit colour images skip the table and keep 24 bits with no colours.
    std::uint32_t bits = 24, colours = 0;
    std::array<std::uint8_t, 256> new_index{};
    std::vector<std::uint8_t> table;
    if (!indices.empty()) {
        // Compaction: repeated map colours share one entry.
        for (std::uint32_t i = 0; i < entries; ++i) {
            // Linear search for an earlier equal colour, over at most 256 entries.
            std::uint32_t j = 0;
            while (j < i && !(red[j] == red[i] && green[j] == green[i] && blue[j] == blue[i]))
                ++j;
            if (j < i) {
                // A map of red, green, red gives new indices 0, 1, 0 and two table colours.
                new_index[i] = new_index[j];
            } else {
                new_index[i] = static_cast<std::uint8_t>(colours++);
                // Only 8-bit greyscale images have their table colours replaced by grey levels;
                // the 24-bit grey map is already grey.
                const bool as_grey = grey && image.depth_kind == image_generic_8_bit;
                const std::uint8_t g = grey_of(red[i], green[i], blue[i]);
                // Each table entry is blue, green, red and a zero byte.
                table.insert(table.end(), {as_grey ? g : blue[i], as_grey ? g : green[i],
                                           as_grey ? g : red[i], 0});
            }
        }
        bool dropped = false;
        for (std::uint8_t& index : indices) {
            // Indices the chosen type cannot address become colour 0 and are reported once.
            if (index >= entries) {
                dropped = true;
                index = 0;
            } else {
                index = new_index[index];
            }
        }
        if (dropped)
            warning__report(function,
                            printf_text("Colour indices of %u and above written as 0", entries));
        const bool black_and_white = image.colour_style == image_generic_black_and_white;
        // The two-colour example above gives 1 bit; 17 distinct colours give 8.
        bits = black_and_white || colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
    }

    // The same 4-byte row padding as reading: 10 pixels at 1 bit take 4 bytes.
    const std::uint64_t row_bytes = (std::uint64_t{w} * bits + 31) / 32 * 4;
    const std::uint64_t image_size = row_bytes * h;
    // A 14-byte file header plus a 40-byte information header, then 4 bytes per table colour.
    const std::uint64_t offset = 54 + std::uint64_t{4} * colours;
    // The file-size field is 32 bits, so a larger total is refused before anything is built.
    if (offset + image_size > std::numeric_limits<std::uint32_t>::max()) {
        warning__report(function, "Image too large for a BMP file");
        return false;
    }
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(offset + image_size));
    out.push_back('B');
    out.push_back('M');
    // File size, the reserved zero, then the offset where the pixels start.
    put32(out, static_cast<std::uint32_t>(offset + image_size));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offset));
    // A 40-byte header; the positive height tells readers that rows run from the bottom.
    put32(out, 40);
    put32(out, w);
    put32(out, h);
    put16(out, 1);
    put16(out, bits);
    // Compression 0: uncompressed.
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(image_size));
    // Both resolution fields take 2925.
    put32(out, 2925);
    put32(out, 2925);
    // Colours used and colours important both equal the compacted table size, which is 0 for 24
    // bits.
    put32(out, colours);
    put32(out, colours);
    out.insert(out.end(), table.begin(), table.end());
    {
        const std::string title = printf_text("Writing BMP%u Image...", bits);
        progress_range progress(title.c_str(), h);
        for (std::uint32_t r = 0; r < h; ++r) {
            // Rows are written bottom first, matching the positive height.
            const std::uint32_t y = h - 1 - r;
            const std::size_t start = out.size();
            // Each row is zero-filled first because the 1- and 4-bit cases OR their bits in.
            out.resize(start + row_bytes, 0);
            std::uint8_t* row = out.data() + start;
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t i = std::size_t{y} * w + x;
                switch (bits) {
                case 1:
                    // Most significant bit first; the mask keeps only the low bit of the index.
                    row[x / 8] |= static_cast<std::uint8_t>((indices[i] & 1) << (7 - x % 8));
                    break;
                case 4:
                    // Even x goes in the high nibble.
                    row[x / 2] |=
                        static_cast<std::uint8_t>((indices[i] & 15) << (x % 2 == 0 ? 4 : 0));
                    break;
                case 8:
                    row[x] = indices[i];
                    break;
                default:
                    // Back to blue, green, red order.
                    row[3 * x] = image.pixels[3 * i + 2];
                    row[3 * x + 1] = image.pixels[3 * i + 1];
                    row[3 * x + 2] = image.pixels[3 * i];
                }
            }
            progress__step();
        }
    }
    file_replacement file(file_name, function);
    // Because of &&, the replacement is committed only when the write succeeded.
    return file__write_bytes(file.stream(), std::span<const std::uint8_t>(out)) && file.commit();
}
