/*
 * Keeps the per-pair gamuts of a store and moves them to and from a binary gamut file, and also
 * writes them as a text report. gamut_store__gamut makes a gamut on first use, with H + 1 unbuilt
 * slices laid out by new_gamut; gamut_store__slice_index picks the slice for a hue.
 * gamut_store__read checks the file's first three words and hands the rest to read_body, which
 * rebuilds each gamut and its built slices. Any damage gives a fresh default store with a warning.
 * Writes of the store file and of the report both go through replace_file, which commits only
 * after every field was written.
 */
#include "toolbox/base_colour/gamut_store.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/number.h"
#include "toolbox/foundation/safe_write.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Sizes in the file of the fixed parts.
constexpr std::uint64_t header_bytes = 8 * 4;
// Per gamut: illuminant, observer, H and n as u32, the hue step as a float, then the flag byte, 21
// bytes in all.
constexpr std::uint64_t gamut_header_bytes = 4 * 4 + 4 + 1;
// Per slice: illuminant, observer, hue, n, step, L_min and L_max as 4-byte values, then the built
// byte, 29 bytes; the chroma ranges follow only for built slices.
constexpr std::uint64_t slice_header_bytes = 4 + 4 + 4 + 4 + 4 + 4 + 4 + 1;
constexpr std::uint64_t range_bytes = 4 + 4;

// The H + 1 slices run from hue -pi up to +pi inclusive. For H = 720 the step is pi / 360, half a
// degree, and slice 360 sits at hue 0.
gamut new_gamut(std::uint32_t illuminant, std::uint32_t observer, std::uint32_t H,
                std::uint32_t n) {
    gamut g;
    g.illuminant = illuminant;
    g.observer = observer;
    g.H = H;
    g.n = n;
    g.hue_step = static_cast<float>(2.0 * pi / H);
    g.slices.reserve(H + 1u);
    for (std::uint32_t i = 0; i <= H; ++i)
        g.slices.push_back(
            gamut_slice__create(illuminant, observer,
                                static_cast<float>(-pi + i * static_cast<double>(g.hue_step)), n));
    return g;
}

bool finite(float v) {
    return std::isfinite(v);
}

// Reads the store's body; answers the reason when the file is damaged. Every count is checked
// against the bytes that remain before anything is made for it, so no read can fail and a
// damaged count never leads to a large allocation.
std::optional<std::string> read_body(file_stream& stream, gamut_store& store) {
    // Magic, reserved word and version were already taken by gamut_store__read, so 20 bytes must
    // remain for H, n, tests, adjustments and the gamut count.
    if (file__remaining(stream) < header_bytes - 3 * 4)
        return "the header is incomplete";
    const std::uint32_t H = file__read_u32(stream);
    const std::uint32_t n = file__read_u32(stream);
    if (H < 1 || H > gamut_max_hue_slices || n < 1 || n > gamut_max_levels)
        return "the slice or level count is out of range";
    store.H = H;
    store.n = n;
    store.tests = file__read_u32(stream);
    store.adjustments = file__read_u32(stream);
    const std::uint32_t count = file__read_u32(stream);
    // Even a gamut whose slices are all unbuilt needs this many bytes. For H = 720 that is 21 +
    // 721 * 29 = 20930, so the count can never exceed what the file could hold.
    const std::uint64_t smallest_gamut = gamut_header_bytes + (H + 1ull) * slice_header_bytes;
    if (count > file__remaining(stream) / smallest_gamut)
        return "the number of gamuts exceeds the file size";

    for (std::uint32_t g = 0; g < count; ++g) {
        if (file__remaining(stream) < smallest_gamut)
            return "a gamut is incomplete";
        const std::uint32_t illuminant = file__read_u32(stream);
        const std::uint32_t observer = file__read_u32(stream);
        const std::uint32_t gamut_H = file__read_u32(stream);
        const std::uint32_t gamut_n = file__read_u32(stream);
        const float hue_step = file__read_float(stream);
        const std::uint8_t flag = file__read_u8(stream);
        // The stored hue step is only checked for being finite; the gamut's own step is recomputed
        // from H by new_gamut.
        if (gamut_H != H || gamut_n != n || !finite(hue_step))
            return "a gamut does not match the store";
        if (store.gamuts.count({illuminant, observer}) != 0)
            return "a gamut appears twice";
        gamut read = new_gamut(illuminant, observer, H, n);
        read.flag = flag;
        for (gamut_hue_slice& slice : read.slices) {
            if (file__remaining(stream) < slice_header_bytes)
                return "a slice is incomplete";
            const std::uint32_t slice_illuminant = file__read_u32(stream);
            const std::uint32_t slice_observer = file__read_u32(stream);
            const float hue = file__read_float(stream);
            const std::uint32_t slice_n = file__read_u32(stream);
            const float step = file__read_float(stream);
            const float L_min = file__read_float(stream);
            const float L_max = file__read_float(stream);
            const bool built = file__read_u8(stream) != 0;
            if (slice_illuminant != illuminant || slice_observer != observer || slice_n != n ||
                !finite(hue))
                return "a slice does not match its gamut";
            // An unbuilt slice keeps the header values it was written with but gets no ranges,
            // since none follow it in the file.
            slice.hue = hue;
            slice.step = step;
            slice.L_min = L_min;
            slice.L_max = L_max;
            if (!built)
                continue;
            if (!finite(step) || !finite(L_min) || !finite(L_max) || step < 0.0f || L_max < L_min)
                return "a built slice has an invalid lightness range";
            // A built slice needs (n + 1) * 8 bytes of ranges, 3208 for n = 400.
            if (file__remaining(stream) / range_bytes < n + 1ull)
                return "a built slice is incomplete";
            slice.ranges.resize(n + 1u);
            for (gamut_chroma_range& range : slice.ranges) {
                range.C_min = file__read_float(stream);
                range.C_max = file__read_float(stream);
                if (!finite(range.C_min) || !finite(range.C_max))
                    return "a built slice has an invalid chroma range";
            }
            slice.built = true;
        }
        // A gamut enters the store only after all its slices were read; on an earlier failure the
        // caller throws the whole store away.
        store.gamuts.emplace(gamut_pair{illuminant, observer}, std::move(read));
    }
    return std::nullopt;
}

bool write_body(file_stream& stream, const gamut_store& store) {
    // Eight u32 words, header_bytes in all. The second is always written as 2 and skipped when
    // read. Because of the && chain nothing more is written once one write fails.
    bool ok = file__write_u32(stream, gamut_file_magic) && file__write_u32(stream, 2) &&
              file__write_u32(stream, gamut_file_version) && file__write_u32(stream, store.H) &&
              file__write_u32(stream, store.n) && file__write_u32(stream, store.tests) &&
              file__write_u32(stream, store.adjustments) &&
              file__write_u32(stream, static_cast<std::uint32_t>(store.gamuts.size()));
    for (const auto& [pair, g] : store.gamuts) {
        ok = ok && file__write_u32(stream, g.illuminant) && file__write_u32(stream, g.observer) &&
             file__write_u32(stream, g.H) && file__write_u32(stream, g.n) &&
             file__write_float(stream, g.hue_step) && file__write_u8(stream, g.flag);
        for (const gamut_hue_slice& slice : g.slices) {
            ok = ok && file__write_u32(stream, slice.illuminant) &&
                 file__write_u32(stream, slice.observer) && file__write_float(stream, slice.hue) &&
                 file__write_u32(stream, slice.n) && file__write_float(stream, slice.step) &&
                 file__write_float(stream, slice.L_min) && file__write_float(stream, slice.L_max) &&
                 file__write_u8(stream, slice.built ? 1 : 0);
            // Ranges are written only for built slices, which is the same rule the reader follows.
            if (slice.built)
                for (const gamut_chroma_range& range : slice.ranges)
                    ok = ok && file__write_float(stream, range.C_min) &&
                         file__write_float(stream, range.C_max);
            if (!ok)
                return false;
        }
    }
    return ok;
}

// Writes through a temporary file of its own beside the target.
template <typename Writer> bool replace_file(std::string_view path, Writer write) {
    file_replacement out(path);
    return write(out.stream()) && out.commit();
}

std::string format_value(float v) {
    return number__format(v, 3, 7, true);
}

} // namespace

gamut_store gamut_store__create(const gamut_test& test, std::uint32_t H, std::uint32_t n) {
    gamut_store store;
    // H and n are raised to at least 1, so the hue step 2 pi / H is defined and every slice has at
    // least two levels.
    store.H = H < 1 ? 1 : H;
    store.n = n < 1 ? 1 : n;
    store.test = test;
    return store;
}

gamut_store gamut_store__create(gamut_test_function test, std::uint32_t H, std::uint32_t n) {
    return gamut_store__create(gamut_test{test, nullptr}, H, n);
}

gamut_store gamut_store__create(gamut_test_object& test, std::uint32_t H, std::uint32_t n) {
    return gamut_store__create(gamut_test{nullptr, &test}, H, n);
}

gamut_store gamut_store__read(std::string_view path, const gamut_test& test) {
    // Returned for a missing or damaged file; it uses the default slice and level counts.
    const gamut_store fresh =
        gamut_store__create(test, gamut_default_hue_slices, gamut_default_levels);
    if (!file__exists(path))
        return fresh;
    const auto damaged = [&](const std::string& reason) {
        warning__report_detail("gamut_store__read",
                               "damaged gamut file (" + reason + "), using a new gamut store",
                               path);
        return fresh;
    };
    bool writable = false, exists = false;
    file_stream stream = file__open_flags(path, writable, exists);
    if (!stream)
        return damaged("it cannot be opened");
    if (file__remaining(stream) < 3 * 4)
        return damaged("the header is incomplete");
    const std::uint32_t magic = file__read_u32(stream);
    // The second header word is skipped without a check.
    file__read_u32(stream);
    const std::uint32_t version = file__read_u32(stream);
    if (magic != gamut_file_magic)
        return damaged("it is not a gamut file");
    // Versions 0 to 2 are all read with the same body layout.
    if (version >= 3)
        return damaged("version " + std::to_string(version) + " is not supported");
    // The default H and n here are replaced by the file's own values inside read_body.
    gamut_store store = gamut_store__create(test, gamut_default_hue_slices, gamut_default_levels);
    if (const auto reason = read_body(stream, store))
        return damaged(*reason);
    return store;
}

bool gamut_store__write(const gamut_store& store, std::string_view path) {
    return replace_file(path, [&](file_stream& stream) { return write_body(stream, store); });
}

std::string gamut_store__report_text(const gamut_store& store) {
    // Each line after the heading also begins with illuminant and observer and ends with min or
    // max. Example: at hue 0 a C_max of 50 gives a = 50, b = 0.
    std::string text = "Illuminant, Observer,       L,       a,       b\n";
    for (const auto& [pair, g] : store.gamuts)
        for (const gamut_hue_slice& slice : g.slices) {
            if (!slice.built)
                continue;
            const double h = slice.hue;
            const std::string prefix =
                std::to_string(slice.illuminant) + ", " + std::to_string(slice.observer) + ", ";
            for (std::uint32_t i = 0; i < slice.ranges.size(); ++i) {
                const std::string L = format_value(gamut_slice__level_L(slice, i));
                for (const auto& [C, end] : {std::pair{slice.ranges[i].C_min, "min"},
                                             std::pair{slice.ranges[i].C_max, "max"}}) {
                    const float a = static_cast<float>(C * std::cos(h));
                    const float b = static_cast<float>(C * std::sin(h));
                    text += prefix + L + ", " + format_value(a) + ", " + format_value(b) + ", " +
                            end + "\n";
                }
            }
        }
    return text;
}

bool gamut_store__write_report(const gamut_store& store, std::string_view path) {
    const std::string text = gamut_store__report_text(store);
    return replace_file(path, [&](file_stream& stream) { return file__write_bytes(stream, text); });
}

// Also records the pair as the store's last one. The reference stays valid when other pairs are
// added later, because std::map does not move its elements.
gamut& gamut_store__gamut(gamut_store& store, std::uint32_t illuminant, std::uint32_t observer) {
    const gamut_pair pair{illuminant, observer};
    auto it = store.gamuts.find(pair);
    if (it == store.gamuts.end())
        it = store.gamuts.emplace(pair, new_gamut(illuminant, observer, store.H, store.n)).first;
    store.last = pair;
    return it->second;
}

std::uint32_t gamut_store__slice_index(const gamut& g, float h) {
    if (!(g.hue_step > 0.0f))
        return 0;
    // Example: H = 720 and h = 0 give (0 + pi) / (pi / 360) + 0.5 = 360.5, which floors to slice
    // 360. h = pi gives 720 = H. A NaN hue fails the next test and yields slice 0.
    const float position = std::floor((h - (-std::numbers::pi_v<float>)) / g.hue_step + 0.5f);
    if (!(position > 0.0f))
        return 0;
    if (position >= static_cast<float>(g.H))
        return g.H;
    return static_cast<std::uint32_t>(position);
}

float gamut_store__percentage_adjusted(const gamut_store& store) {
    if (store.tests == 0)
        return 0.0f;
    // Example: 3 adjustments out of 12 tests give 25.
    return static_cast<float>(store.adjustments) / static_cast<float>(store.tests) * 100.0f;
}

void gamut_store__reset_statistics(gamut_store& store) {
    store.tests = 0;
    store.adjustments = 0;
}
