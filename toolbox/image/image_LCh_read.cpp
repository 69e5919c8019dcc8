/*
 * Reads LCh image files. The rest of the file is read into memory once: headers are read through a
 * memory stream over those bytes, and bodies are decoded in place by a body_reader whose offset is
 * then handed back to that stream. Object headers come in two layouts, one from image version 3
 * and one for older images. Bodies come in several layouts, chosen by object version. Each object
 * whose body yields hues has its geometry checked, gets statistics derived when its header had
 * none, is converted if older than version 5, may have its cached RGB marked stale, and is then
 * kept.
 */
#include "toolbox/image/image_LCh_read.h"

#include "toolbox/colour/colour_file.h"
#include "toolbox/colour/colour_translation.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_rgb_cache.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// The versions a file may carry. A read version is matched against each entry with
// tolerance__equal rather than ==, and the matched entry replaces it, so later tests such as
// version >= 6.0f compare against the exact listed value.
constexpr std::array<float, 8> accepted_versions = {7.0f, 6.0f, 4.0f, 3.0f, 2.2f, 2.1f, 2.0f, 1.9f};

bool same_version(float a, float b) {
    return tolerance__equal(a, b);
}

// Used only for error details, at three decimals: for example 5.5 becomes "5.500".
std::string version_text(float version) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(version));
    return text;
}

// Decoding of big-endian fields from a block read in one piece.
std::uint16_t u16_at(const std::uint8_t* p) {
    // Big-endian order: the bytes 0x01, 0x02 give 0x0102 = 258.
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t u32_at(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
// The 32 bits are copied into a float with memcpy rather than a pointer cast, which keeps the bit
// copy well defined.
float f32_at(const std::uint8_t* p) {
    const std::uint32_t bits = u32_at(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Skips bytes that the layout leaves unused; a file that ends inside them is cut short.
void skip(file_stream& stream, std::size_t count) {
    // Reads in chunks of at most 128 bytes, so skipping 200 bytes reads 128 bytes and then 72.
    std::array<std::uint8_t, 128> sink;
    while (count > 0) {
        const std::size_t n = std::min(count, sink.size());
        file__read_bytes(stream, std::span(sink.data(), n));
        count -= n;
    }
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8 and 0 stays 0.
std::uint64_t round_up_4(std::uint64_t bytes) {
    return (bytes + 3) & ~std::uint64_t{3};
}

// The body readers' shared state: the memory reservation of the header's counts (an upper
// bound on what the body may make the reader hold) and a cursor over the bytes of the file held
// in memory, every block checked against what the file still holds before it is used.
class body_reader {
public:
    // The offset is held by reference, so every read moves the caller's offset. The reader must
    // not outlive that offset or the path. The path and function name serve only the error
    // messages.
    body_reader(std::span<const std::uint8_t> bytes, std::size_t& offset, const std::string& path,
                const LCh_entry_counts& counts, const char* function, bool check_reservation)
        : bytes_(bytes), offset_(offset), path_(path), function_(function),
          check_reservation_(check_reservation) {
        // Memory is charged at 12 bytes per hue and per chroma, 24 per lightness and 8 per run.
        // For example, counts of 1, 2, 3 and 4 reserve 12 + 24 + 72 + 32 = 140 bytes.
        reservation_ = 12 * std::uint64_t{counts.hues} + 12 * std::uint64_t{counts.chromas} +
                       24 * std::uint64_t{counts.lightnesses} + 8 * std::uint64_t{counts.runs};
    }

    // An array of `count` entries, each `file_bytes` long in the file and `memory_bytes` long in
    // the reservation: both must hold it before it is read.
    void expect_array(std::uint64_t count, std::uint64_t file_bytes, std::uint64_t memory_bytes) {
        // The charge accumulates over the whole body, so many small arrays cannot together go past
        // the reservation either.
        if (check_reservation_) {
            consumed_ += round_up_4(count * memory_bytes);
            if (consumed_ > reservation_)
                error__report_detail(function_, "image is bigger than expected", path_);
        }
        // Dividing instead of multiplying keeps count * file_bytes from overflowing. For example,
        // with 10 bytes left and 6-byte entries, a count of 2 fails because 2 > 10 / 6 = 1. Every
        // caller passes a nonzero file_bytes.
        if (count > remaining() / file_bytes)
            error__report_detail(function_, "count exceeds the file size", path_);
    }

    // The next `bytes` bytes of the file, in place.
    const std::uint8_t* block(std::uint64_t bytes) {
        // The check comes before the offset moves, so the offset never passes the end and
        // remaining() never wraps.
        if (bytes > remaining())
            error__report_detail(function_, "count exceeds the file size", path_);
        // Points into the held bytes; the pointer is valid only as long as that buffer lives.
        const std::uint8_t* p = bytes_.data() + offset_;
        offset_ += static_cast<std::size_t>(bytes);
        return p;
    }
    std::uint32_t u32() { return u32_at(block(4)); }
    std::uint64_t remaining() const { return bytes_.size() - offset_; }
    void skip_bytes(std::size_t bytes) { block(bytes); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t& offset_;
    const std::string& path_;
    const char* function_;
    bool check_reservation_;
    std::uint64_t reservation_ = 0;
    std::uint64_t consumed_ = 0;
};

// Where a body starts in the bytes of the file held in memory; the offset moves past what is read.
struct body_bytes {
    std::span<const std::uint8_t> bytes;
    std::size_t& offset;
    const std::string& path;
};

std::uint32_t to_index(std::size_t size) {
    return static_cast<std::uint32_t>(size);
}

// Adds a run read in the one-byte-length layouts. Runs longer than 255 pixels were stored as
// pieces of 255: a piece that starts 255 columns after a 255-long piece of the same row continues
// that run (as long as the joined length still fits the run's 16 bits).
struct piece_joiner {
    // Set once this joiner has added a run, so runs.back() is a run of the current entry.
    bool has_previous = false;
    std::uint16_t last_piece_x = 0;
    std::uint16_t last_piece_length = 0;

    void add(LCh_colour_map& map, LCh_lightness_entry& entry, std::uint16_t x, std::uint16_t y,
             std::uint16_t length) {
        // A joiner is made fresh for each lightness entry, so pieces never join across colours.
        if (has_previous && entry.run_count > 0) {
            LCh_run& previous = map.runs.back();
            // Example: a 600-pixel run at x = 10 is stored as (10, 255), (265, 255), (520, 90).
            // The second piece starts at 10 + 255, so the run becomes 510 long. The third starts
            // at 265 + 255 after a 255-long piece, so the run becomes 600. last_piece_length keeps
            // the length of the piece, not of the joined run.
            if (last_piece_length == 255 && previous.y == y &&
                std::uint32_t{x} == std::uint32_t{last_piece_x} + 255 &&
                std::uint32_t{previous.length} + length <= 0xFFFF) {
                previous.length = static_cast<std::uint16_t>(previous.length + length);
                last_piece_x = x;
                last_piece_length = length;
                return;
            }
        }
        // Otherwise a new run starts. run_count counts the joined runs, so it may be smaller than
        // the count the file announced.
        map.runs.push_back({x, y, length});
        ++entry.run_count;
        has_previous = true;
        last_piece_x = x;
        last_piece_length = length;
    }
};

// Object versions 3 to 6: depth first. Version 3 and older store run lengths in one byte; version 1
// has no RGB values.
void read_depth_first_body(body_bytes body, LCh_object& object, const LCh_entry_counts& counts,
                           int layout, const char* function) {
    // True when the header announces zero hues, chromas, lightnesses and runs.
    const bool no_map =
        counts.hues == 0 && counts.chromas == 0 && counts.lightnesses == 0 && counts.runs == 0;
    // Version 1 bodies, and any body under an old image header, have no counts to be checked
    // against; the file's size still bounds them.
    const bool check_reservation = layout >= 3 && counts.announced;
    body_reader reader(body.bytes, body.offset, body.path, counts, function, check_reservation);
    LCh_colour_map& map = object.map;
    map = {};

    // The hue count is read before the early return, so the offset still moves past it. The map
    // stays empty, read_body answers false and the caller drops the object.
    const std::uint32_t hue_count = reader.u32();
    if (check_reservation && no_map)
        return; // the header announces no colour map
    // A lightness entry holds offset, pixels and run count (12 bytes) in layout 1, with 16-bit R,
    // G, B added (18 bytes) in the other layouts. A run takes 5 bytes with a one-byte length up to
    // layout 3, and 6 bytes with a 16-bit length from layout 4.
    const std::uint64_t lightness_file_bytes = layout == 1 ? 12 : 18;
    const std::uint64_t run_file_bytes = layout >= 4 ? 6 : 5;

    reader.expect_array(hue_count, 8, 12);
    map.hues.reserve(hue_count);
    // The header totals are used for reserving only when they cover the hue count the body
    // announces. Each is capped by what the remaining bytes could fill, so a damaged total cannot
    // reserve more than the file could ever supply.
    if (check_reservation && counts.hues >= hue_count) {
        // The header's totals, as far as the rest of the file can hold them.
        map.chromas.reserve(std::min<std::uint64_t>(counts.chromas, reader.remaining() / 8));
        map.lightnesses.reserve(
            std::min<std::uint64_t>(counts.lightnesses, reader.remaining() / lightness_file_bytes));
        map.runs.reserve(std::min<std::uint64_t>(counts.runs, reader.remaining() / run_file_bytes));
    }
    progress_range progress(layout >= 4   ? "Loading Object..."
                            : layout == 3 ? "Converting Version 3 Object..."
                                          : "Converting Version 1 Object...",
                            hue_count);
    for (std::uint32_t h = 0; h < hue_count; ++h) {
        const std::uint8_t* p = reader.block(8);
        // Children are appended in order, so each parent's first index is the current size of the
        // child array, and its range ends where the next parent's begins.
        LCh_hue_entry hue{f32_at(p), to_index(map.chromas.size()), u32_at(p + 4)};
        reader.expect_array(hue.chroma_count, 8, 12);
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            p = reader.block(8);
            LCh_chroma_entry chroma{f32_at(p), to_index(map.lightnesses.size()), u32_at(p + 4)};
            reader.expect_array(chroma.lightness_count, lightness_file_bytes, 24);
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                p = reader.block(lightness_file_bytes);
                LCh_lightness_entry entry;
                entry.offset = f32_at(p);
                std::uint32_t announced_runs = 0;
                if (layout == 1) {
                    entry.pixels = u32_at(p + 4);
                    announced_runs = u32_at(p + 8);
                } else {
                    entry.R = u16_at(p + 4);
                    entry.G = u16_at(p + 6);
                    entry.B = u16_at(p + 8);
                    entry.pixels = u32_at(p + 10);
                    announced_runs = u32_at(p + 14);
                }
                entry.first_run = to_index(map.runs.size());
                reader.expect_array(announced_runs, run_file_bytes, 6);
                // expect_array has just checked that the whole block fits in the file, so the runs
                // are read as one block.
                const std::uint8_t* r = reader.block(announced_runs * run_file_bytes);
                // From layout 4 the runs are copied as stored. Resizing once and writing in place
                // avoids growing the vector run by run.
                if (layout >= 4) {
                    const std::size_t first = map.runs.size();
                    map.runs.resize(first + announced_runs);
                    LCh_run* out = map.runs.data() + first;
                    for (std::uint32_t i = 0; i < announced_runs; ++i, r += 6)
                        out[i] = {u16_at(r), u16_at(r + 2), u16_at(r + 4)};
                    entry.run_count = announced_runs;
                } else {
                    piece_joiner joiner;
                    for (std::uint32_t i = 0; i < announced_runs; ++i, r += 5)
                        joiner.add(map, entry, u16_at(r), u16_at(r + 2), r[4]);
                }
                // first_run was set before the runs were added, so pushing the entry after them
                // still gives the right range.
                map.lightnesses.push_back(entry);
            }
            map.chromas.push_back(chroma);
        }
        map.hues.push_back(hue);
        progress.step();
    }
}

// Object version 2: level by level, each level in fixed slots.
void read_version_2_body(body_bytes body, LCh_object& object) {
    const char* function = "read_image_LCh_object_version_2";
    // Empty counts with no reservation check: only the file's size bounds a version 2 body.
    body_reader reader(body.bytes, body.offset, body.path, {}, function, false);
    LCh_colour_map& map = object.map;
    map = {};
    progress_range progress("Converting Version 2 Object...", 2);

    // The hue count is followed by 4 bytes that are skipped.
    const std::uint32_t hue_count = reader.u32();
    reader.skip_bytes(4);
    // Each 12-byte hue slot holds an offset and a chroma count; its last 4 bytes are not read.
    reader.expect_array(hue_count, 12, 12);
    // Held as an optional so that this inner range can be finished (reset) before the outer range
    // takes its step.
    std::optional<progress_range> reading(std::in_place, "Reading Object...", hue_count);
    map.hues.reserve(hue_count);
    // Level by level: all hue slots come first, then for each hue its chroma slots, then for each
    // chroma its lightness slots, then those entries' runs. Each first_chroma is filled in once
    // its chromas are reached.
    for (std::uint32_t h = 0; h < hue_count; ++h) {
        const std::uint8_t* p = reader.block(12);
        map.hues.push_back({f32_at(p), 0, u32_at(p + 4)});
    }
    for (LCh_hue_entry& hue : map.hues) {
        hue.first_chroma = to_index(map.chromas.size());
        reader.expect_array(hue.chroma_count, 12, 12);
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const std::uint8_t* p = reader.block(12);
            map.chromas.push_back({f32_at(p), 0, u32_at(p + 4)});
        }
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            chroma.first_lightness = to_index(map.lightnesses.size());
            reader.expect_array(chroma.lightness_count, 24, 24);
            // The run counts are kept aside because the run blocks follow all lightness slots of
            // the chroma.
            std::vector<std::uint32_t> announced(chroma.lightness_count);
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const std::uint8_t* p = reader.block(24);
                LCh_lightness_entry entry;
                entry.offset = f32_at(p);
                entry.R = u16_at(p + 4);
                entry.G = u16_at(p + 6);
                entry.B = u16_at(p + 8);
                // Bytes 10 and 11 of the 24-byte slot are not read, and neither is anything after
                // byte 19.
                entry.pixels = u32_at(p + 12);
                announced[l] = u32_at(p + 16);
                map.lightnesses.push_back(entry);
            }
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                entry.first_run = to_index(map.runs.size());
                reader.expect_array(announced[l], 6, 6);
                // Run slots are 6 bytes, but the length is the single byte r[4]; byte 5 is not
                // read. An odd count is padded: 3 runs take 18 bytes plus 2.
                const std::uint8_t* r = reader.block(announced[l] * 6);
                piece_joiner joiner;
                for (std::uint32_t i = 0; i < announced[l]; ++i, r += 6)
                    joiner.add(map, entry, u16_at(r), u16_at(r + 2), r[4]);
                // The slots of a lightness entry's runs are padded to a multiple of 4 bytes.
                if (announced[l] % 2 == 1)
                    reader.skip_bytes(2);
            }
        }
        reading->step();
    }
    reading.reset();
    progress.step();
    // Only advances the progress range; nothing is checked in this loop.
    progress_range validating("Validating Object...", hue_count);
    for (std::uint32_t h = 0; h < hue_count; ++h)
        validating.step();
}

// Every run inside its object's box and the box where the image is drawn.
void check_geometry(const file_stream& stream, const LCh_image& image, const LCh_object& object) {
    const char* function = "read_image_LCh_object";
    // The run's end is computed in 32 bits, so x = 65535 with a length of 1 does not wrap. With
    // width 100, a run at x = 90 of length 10 ends at 100 and fits; length 11 fails.
    for (const LCh_run& run : object.map.runs)
        if (std::uint32_t{run.x} + run.length > object.width || run.y >= object.height)
            error__report_detail(function, "run outside its object", stream.path());
    // Positions share one frame with the origin, the image's top-left corner: an object lies at
    // column x - origin_x of the image.
    if (!object.map.runs.empty() &&
        (object.x < image.origin_x || object.y < image.origin_y ||
         object.x - image.origin_x + object.width > image.image_width ||
         object.y - image.origin_y + object.height > image.image_height))
        error__report_detail(function, "object outside the image", stream.path());
    // The parent ranges cover their children exactly: the readers build them that way, and every
    // later walk relies on it.
    std::uint64_t runs = 0;
    // The lightness entries' run counts must add up to exactly the number of runs held.
    for (const LCh_lightness_entry& entry : object.map.lightnesses)
        runs += entry.run_count;
    if (runs != object.map.runs.size())
        error__report_detail(function, "inconsistent colour map", stream.path());
}

// Statistics of the colour map itself, for old objects whose header carried none.
void derive_statistics(LCh_object& object) {
    LCh_statistics& s = object.statistics;
    s = {};
    // One lightness entry per colour.
    s.colour_count = to_index(object.map.lightnesses.size());
    const std::uint64_t pixels = image_LCh__sum_of_runs(object.map);
    // Totals beyond 32 bits are clamped to 0xFFFFFFFF.
    s.pixel_count = pixels > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pixels);
    // The first lightness entry seeds both minimum and maximum. An empty map leaves all values at
    // 0, and the hue range is not derived here.
    bool first = true;
    for (const LCh_chroma_entry& chroma : object.map.chromas) {
        for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
            const float L = object.map.lightnesses[chroma.first_lightness + l].offset;
            if (first) {
                s.lightness_min = s.lightness_max = L;
                s.chroma_min = s.chroma_max = chroma.offset;
                first = false;
            }
            s.lightness_min = std::min(s.lightness_min, L);
            s.lightness_max = std::max(s.lightness_max, L);
            s.chroma_min = std::min(s.chroma_min, chroma.offset);
            s.chroma_max = std::max(s.chroma_max, chroma.offset);
        }
    }
}

// Objects of versions 1 to 4 become current objects.
void convert_old_object(LCh_object& object, const image_LCh_read_options& options) {
    // Each hue offset is turned into an absolute hue with the old base hue h0, normalised, and
    // made relative to h0 again. Only then is the base hue itself normalised.
    const float h0 = object.base_LCh.coordinates[2];
    for (LCh_hue_entry& hue : object.map.hues)
        hue.offset = colour__normalise_hue_angle(hue.offset + h0) - h0;
    object.base_LCh.coordinates[2] = colour__normalise_hue_angle(h0);

    // The pixel count is taken from the runs and clamped as in derive_statistics.
    const std::uint64_t pixels = image_LCh__sum_of_runs(object.map);
    object.statistics.pixel_count =
        pixels > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pixels);
    // The calculation ranges over the hue range, which old headers may lack and which the
    // normalised offsets may have moved.
    image_LCh__find_hue_range(object);

    // The base colour is recomputed with the object's own generator method and the reader's
    // illuminant, observer, marking and render mode.
    image_LCh__recalculate_object_base_colour(object, options.illuminant, options.observer,
                                              options.marking, options.render_mode,
                                              object.generator_method);

    image_LCh__merge_runs(object.map);
    // The body now has the current layout; it is written and read back as such.
    object.object_version = image_LCh_current_object_version;
}

bool read_body(body_bytes body, LCh_object& object, const LCh_entry_counts& counts) {
    // Layouts 4, 5 and 6 read alike. The layout number picks the progress title, the run and entry
    // sizes, and whether the reservation is checked (from layout 3, and only with announced
    // counts). It answers whether any hue was read; the caller drops objects with none.
    switch (object.object_version) {
    case 1:
        read_depth_first_body(body, object, counts, 1, "read_image_LCh_object_version_1");
        break;
    case 2:
        read_version_2_body(body, object);
        break;
    case 3:
        read_depth_first_body(body, object, counts, 3, "read_image_LCh_object_version_3");
        break;
    case 4:
        read_depth_first_body(body, object, counts, 4, "read_image_LCh_object_version_4");
        break;
    case 5:
    case 6:
        read_depth_first_body(body, object, counts, 5, "read_image_LCh_object_version_5");
        break;
    default:
        error__report_detail("read_image_LCh_object", "Unknown object version",
                             std::to_string(object.object_version));
    }
    return !object.map.hues.empty();
}

// Nothing happens unless image_LCh__rgb_is_stale says so. base_LCh is translated again only when
// its illuminant or observer differs from the options; in every stale case the object's RGB is
// marked stale.
void check_cached_rgb(LCh_object& object, const image_LCh_read_options& options) {
    if (!image_LCh__rgb_is_stale(object, options.illuminant, options.observer, options.render_mode))
        return;
    if (object.base_LCh.illuminant != options.illuminant ||
        object.base_LCh.observer != options.observer)
        object.base_LCh = translate__colour_specification(
            object.base_colour, colour_CIE_LCh, options.illuminant, options.observer,
            options.marking ? 1 : 0, static_cast<std::int32_t>(options.render_mode));
    object.rgb_stale = true;
}

} // namespace

// A linear search over the accepted versions; accepted may be null when only the answer is wanted.
bool image_LCh__is_accepted_version(float version, float* accepted) {
    for (float candidate : accepted_versions)
        if (same_version(version, candidate)) {
            if (accepted)
                *accepted = candidate;
            return true;
        }
    return false;
}

// A probe that never raises: a missing file, fewer than 8 bytes (identifier plus version), a wrong
// identifier or any E_tanagrin_exception all give false.
bool image_LCh__is_valid_file(std::string_view file_name) {
    if (!file__exists(file_name))
        return false;
    try {
        file_stream stream = file__open(file_name);
        if (file__remaining(stream) < 8)
            return false;
        if (file__read_u32(stream) != image_LCh_identifier)
            return false;
        return image_LCh__is_accepted_version(file__read_float(stream));
    } catch (const E_tanagrin_exception&) {
        return false;
    }
}

// The file is opened twice, once to validate it and once to read its header. Only header fields
// are filled, and no object is read.
std::optional<image_LCh_header_info> image_LCh__read_header_only(std::string_view file_name) {
    if (!image_LCh__is_valid_file(file_name))
        return std::nullopt;
    file_stream stream = file__open(file_name);
    LCh_image image;
    const std::uint16_t count = read_image_LCh_header(stream, image);
    return image_LCh_header_info{image.image_width, image.image_height, count, image.version};
}

// Reads the fields in stream order and answers the object count; the count is not stored in the
// image.
std::uint16_t read_image_LCh_header(file_stream& stream, LCh_image& image) {
    const char* function = "read_image_LCh_header";
    image.identifier = file__read_u32(stream);
    if (image.identifier != image_LCh_identifier)
        error__report_detail(function, "not an LCh image", stream.path());
    const float read_version = file__read_float(stream);
    float version = 0.0f;
    if (!image_LCh__is_accepted_version(read_version, &version))
        error__report_detail(function, "Unknown image version", version_text(read_version));
    image.version = version;
    image.image_name.reset();
    // Only images from version 6 carry a name; an empty name leaves none.
    if (version >= 6.0f) {
        std::string name = file__read_string(stream);
        if (!name.empty())
            image.image_name = std::move(name);
    }
    image.spare_word = file__read_u16(stream);
    const std::uint16_t object_count = file__read_u16(stream);
    image.next_object_id = file__read_u16(stream);
    image.image_width = file__read_u16(stream);
    image.image_height = file__read_u16(stream);
    // Before version 3 the header has 2 unused bytes before the origin and 20 after it.
    if (version < 3.0f)
        skip(stream, 2);
    image.origin_x = file__read_u32(stream);
    image.origin_y = file__read_u32(stream);
    if (version < 3.0f)
        skip(stream, 20);
    return object_count;
}

void read_LCh_object_header(file_stream& stream, LCh_object& object, float image_version,
                            const image_LCh_read_options& options, LCh_entry_counts& counts,
                            bool& statistics_present) {
    const char* function = "read_LCh_object_header";
    float version = 0.0f;
    if (!image_LCh__is_accepted_version(image_version, &version))
        error__report_detail(function, "Unknown image version", version_text(image_version));
    statistics_present = true;
    counts = {};
    // Only version 4 headers and later carry counts that can be checked against the body.
    counts.announced = version >= 4.0f;
    // Defaults for fields that older layouts do not carry.
    object.render_mode = 0;
    object.percent_in_gamut = 100.0f;
    object.linked_objects.clear();
    object.object_name.reset();

    if (version >= 3.0f) {
        object.object_id = file__read_u16(stream);
        std::string name = file__read_string(stream);
        if (!name.empty())
            object.object_name = std::move(name);
        object.x = file__read_u16(stream);
        object.y = file__read_u16(stream);
        object.width = file__read_u16(stream);
        object.height = file__read_u16(stream);
        object.base_colour = colour__read_named(stream);
        object.base_LCh = colour__read(stream);
        object.generator_method = file__read_u32(stream);
        object.rgb_stale = file__read_u8(stream) != 0;
        object.spare_long = file__read_u32(stream);
        object.displayed = file__read_u8(stream) != 0;
        if (version >= 6.0f) {
            object.render_mode = file__read_u32(stream);
            object.percent_in_gamut = file__read_float(stream);
        }
        // Each link takes two bytes until the closing 0.
        for (std::uint16_t id = file__read_u16(stream); id != 0; id = file__read_u16(stream))
            object.linked_objects.push_back(id);
        LCh_statistics& s = object.statistics;
        s.colour_count = file__read_u32(stream);
        s.pixel_count = file__read_u32(stream);
        s.lightness_min = file__read_float(stream);
        s.lightness_max = file__read_float(stream);
        s.chroma_min = file__read_float(stream);
        s.chroma_max = file__read_float(stream);
        s.hue_range_known = file__read_u8(stream) != 0;
        s.hue_start = file__read_float(stream);
        s.hue_end = file__read_float(stream);
        // The hue range flag of version 3 files is ignored.
        if (same_version(version, 3.0f))
            s.hue_range_known = false;
        object.object_version = file__read_u16(stream);
        counts.hues = file__read_u32(stream);
        counts.chromas = file__read_u32(stream);
        counts.lightnesses = file__read_u32(stream);
        counts.runs = file__read_u32(stream);
        object.calibration_stamp = file__read_u32(stream);
        object.second_stamp = file__read_u32(stream);
        // Version 3 headers carry counts and stamps too, but they are discarded below version 4.
        if (version >= 4.0f)
            return;
        counts = {};
        counts.announced = false;
        object.calibration_stamp = 0;
        object.second_stamp = 0;
    } else {
        // Headers before version 3: fixed slots, with the name, links and statistics following as
        // separate blocks.
        const bool version_1_9 = same_version(version, 1.9f);
        object.object_id = file__read_u16(stream);
        skip(stream, 2);
        const bool has_name = file__read_u32(stream) != 0;
        object.x = file__read_u16(stream);
        object.y = file__read_u16(stream);
        object.width = file__read_u16(stream);
        object.height = file__read_u16(stream);
        skip(stream, 80);
        // Version 1.9 headers have no generator method.
        object.generator_method = version_1_9 ? 0 : file__read_u32(stream);
        object.rgb_stale = file__read_u8(stream) != 0;
        skip(stream, 3);
        object.spare_long = file__read_u32(stream);
        object.displayed = file__read_u8(stream) != 0;
        skip(stream, 3);
        const bool has_links = file__read_u32(stream) != 0;
        statistics_present = file__read_u32(stream) != 0;
        skip(stream, 2);
        object.object_version = file__read_u16(stream);
        // Versions 1.9 and 2.0 always hold version 1 bodies, whatever the field says.
        if (version_1_9 || same_version(version, 2.0f))
            object.object_version = 1;
        skip(stream, 12);
        if (has_name) {
            std::string name = file__read_string(stream);
            if (!name.empty())
                object.object_name = std::move(name);
        }
        // Each entry is at least six bytes of the file, so the list ends with the file.
        for (bool more = has_links; more;) {
            const std::uint16_t id = file__read_u16(stream);
            // Link entries take 6 bytes in version 1.9 and 8 in later versions.
            if (!version_1_9)
                skip(stream, 2);
            more = file__read_u32(stream) != 0;
            if (id != 0)
                object.linked_objects.push_back(id);
        }
        LCh_statistics& s = object.statistics;
        s = {};
        if (statistics_present) {
            s.colour_count = file__read_u32(stream);
            s.pixel_count = file__read_u32(stream);
            skip(stream, 12);
            s.lightness_min = file__read_float(stream);
            s.lightness_max = file__read_float(stream);
            s.chroma_min = file__read_float(stream);
            s.chroma_max = file__read_float(stream);
            skip(stream, 4); // the flag below is cleared for every old image
            s.hue_start = file__read_float(stream);
            s.hue_end = file__read_float(stream);
            skip(stream, 80);
        }
        object.base_colour = colour__read_named(stream);
        object.calibration_stamp = 0;
        object.second_stamp = 0;
        // Version 2.2 adds two words that are read and dropped.
        if (same_version(version, 2.2f)) {
            file__read_u32(stream);
            file__read_u32(stream);
        }
    }
    // Reached only for headers before version 4, whose hue range is always unknown and whose
    // base_LCh is translated again under the options.
    object.statistics.hue_range_known = false;
    object.base_LCh = translate__colour_specification(
        object.base_colour, colour_CIE_LCh, options.illuminant, options.observer,
        options.marking ? 1 : 0, static_cast<std::int32_t>(options.render_mode));
}

// Reads one body: the rest of the file is taken in, decoded, and the stream is set just after the
// body rather than at the file's end.
bool read_image_LCh_object(file_stream& stream, LCh_object& object,
                           const LCh_entry_counts& counts) {
    const std::uint64_t start = file__position(stream);
    const std::vector<std::uint8_t> bytes =
        file__read_bytes(stream, static_cast<std::size_t>(file__remaining(stream)));
    std::size_t offset = 0;
    const bool has_hues = read_body(body_bytes{bytes, offset, stream.path()}, object, counts);
    file__set(stream, start + offset);
    return has_hues;
}

std::optional<LCh_image> image_LCh__read(file_stream& stream,
                                         const image_LCh_read_options& options) {
    // The rest of the file in one read; the bodies are decoded in place from it, the headers
    // (a few dozen fields per object) through a stream over the same bytes.
    const std::uint64_t start = file__position(stream);
    const std::vector<std::uint8_t> bytes =
        file__read_bytes(stream, static_cast<std::size_t>(file__remaining(stream)));
    // A stream over the held bytes with the file's path, so its errors name the file.
    file_stream held = file__open_memory(bytes, stream.path());

    LCh_image image = image_LCh__new();
    const std::uint16_t object_count = read_image_LCh_header(held, image);
    // Every object takes at least a few dozen bytes; a count beyond what is left is a damaged
    // header, told before any object is reserved.
    file__check_count(held, object_count, 16, "read_image_LCh_header");
    image.objects.reserve(object_count);

    progress_range progress("Loading LCh Image...", object_count);
    for (std::uint16_t i = 0; i < object_count; ++i) {
        LCh_object object;
        bool has_hues = false;
        bool statistics_present = true;
        {
            progress_range reading("Reading Object...", 2);
            LCh_entry_counts counts;
            read_LCh_object_header(held, object, image.version, options, counts,
                                   statistics_present);
            reading.step();
            // The body starts where the header stream stands. Moving the stream to the offset
            // after the body makes the next header begin right after it.
            std::size_t offset = static_cast<std::size_t>(file__position(held));
            has_hues = read_body(body_bytes{bytes, offset, held.path()}, object, counts);
            file__set(held, offset);
            reading.step();
        }
        // Objects without hues are read past but not kept.
        if (has_hues) {
            check_geometry(held, image, object);
            if (!statistics_present)
                derive_statistics(object);
            if (object.object_version <= 4)
                convert_old_object(object, options);
            if (!options.skip_rgb_check)
                check_cached_rgb(object, options);
            image.objects.push_back(std::move(object));
        }
        progress.step();
    }
    // The caller's stream continues after the image, as if it had been read field by field.
    file__set(stream, start + file__position(held));
    // The image reports the current version whatever version the file had.
    image.version = image_LCh_current_version;
    // A file whose objects all lack hues gives no image.
    if (image.objects.empty())
        return std::nullopt;
    return image;
}
