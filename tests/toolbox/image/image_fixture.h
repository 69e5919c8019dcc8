/*
 * SetUp starts the framework, weights, curves, synthetic module and base-colour generators in that
 * order, and TearDown stops them in reverse, so each test gets freshly started modules. file_bytes
 * appends big-endian fields through chained calls to build files by hand. absolute_runs turns an
 * object's nested colour map into flat runs. expect_error checks that an action throws the
 * expected library error.
 */
#pragma once

// What LCh image tests need: the parts of a library start that colour translation, synthetic
// reflectance and base-colour generators use, byte builders for hand-made files, and helpers
// that read an object's pixels back as absolute colours.

#include "platform/com_runtime.h"
#include "tests/support/test_home.h"
#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/colour_file.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/synthetic/synthetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

class image_started : public ::testing::Test {
protected:
    void SetUp() override {
        // If registration fails, ASSERT ends SetUp there, so none of the later modules start on an
        // unregistered framework.
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
        framework__start();
        weights__start();
        curve__read_specifications(QUASPECT_RESOURCE_DIR
                                   "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/"
                                   "curves.res/specify.crv");
        synthetic__start();
        base_colour_generator__register_all();
    }
    void TearDown() override {
        base_colour_generator__unregister_all();
        synthetic__stop();
        curve__stop();
        weights__stop();
        framework__stop();
    }
};

// D65 and the 10 degree observer.
inline constexpr std::uint32_t test_illuminant = 1;
inline constexpr std::uint32_t test_observer = 2;

inline std::string path_in_home(const char* name) {
    return (quaspect_test::home() / name).string();
}

// Big-endian bytes of a hand-made file.
struct file_bytes {
    std::string bytes;
    file_bytes& u8(std::uint8_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // A wider value splits into halves with the high half written first, so u32(0x01020304)
    // appends the bytes 01 02 03 04.
    file_bytes& u16(std::uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
    file_bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    // bit_cast takes the float's raw bit pattern, and that pattern is written as a big-endian u32.
    file_bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    file_bytes& zeros(std::size_t n) {
        bytes.append(n, '\0');
        return *this;
    }
    file_bytes& str(const std::string& text) {
        // The length includes the terminating zero byte, so "ab" becomes 00 00 00 03 'a' 'b' 00.
        u32(static_cast<std::uint32_t>(text.size() + 1));
        bytes += text;
        return u8(0);
    }
    // A colour record as the colour module writes it.
    file_bytes& colour_record(const colour& c, bool named) {
        // The record is written through the colour module to a scratch file in the test home, then
        // its bytes are copied in, so the format is exactly what that module produces.
        const std::string path = path_in_home("record.bin");
        {
            // The stream lives only inside this scope, so it is destroyed before the file is read
            // back.
            file_stream stream = file__create(path);
            EXPECT_TRUE(named ? colour__write_named(stream, c) : colour__write(stream, c));
        }
        bytes += quaspect_test::read_file(path);
        return *this;
    }
    file_bytes& append(const std::string& more) {
        bytes += more;
        return *this;
    }
};

// One pixel run with its absolute colour, as rendering would see it.
struct absolute_run {
    float L, C, h;
    std::uint32_t x, y, length;
};

inline std::vector<absolute_run> absolute_runs(const LCh_object& object) {
    std::vector<absolute_run> runs;
    const colour_coordinates& base = object.base_LCh.coordinates;
    const LCh_colour_map& map = object.map;
    // Each hue entry points to a slice of the chroma table given by a first index and a count.
    // Each chroma entry points to a slice of the lightness table, and each lightness entry to a
    // slice of the run table. One absolute run is pushed per run.
    for (const LCh_hue_entry& hue : map.hues)
        for (std::uint32_t c = 0; c < hue.chroma_count; ++c) {
            const LCh_chroma_entry& chroma = map.chromas[hue.first_chroma + c];
            for (std::uint32_t l = 0; l < chroma.lightness_count; ++l) {
                const LCh_lightness_entry& entry = map.lightnesses[chroma.first_lightness + l];
                for (std::uint32_t r = 0; r < entry.run_count; ++r) {
                    const LCh_run& run = map.runs[entry.first_run + r];
                    // The lightness offset is added to base[0], the chroma offset to base[1] and
                    // the hue offset to base[2], with the hue sum normalised. Run positions are
                    // relative to the object, so the object's x and y are widened and added.
                    runs.push_back({base[0] + entry.offset, base[1] + chroma.offset,
                                    colour__normalise_hue_angle(base[2] + hue.offset),
                                    std::uint32_t{object.x} + run.x,
                                    std::uint32_t{object.y} + run.y, run.length});
                }
            }
        }
    return runs;
}

// Hue difference wrapped into (-pi, pi].
inline float hue_difference(float a, float b) {
    return colour__normalise_hue_angle(a - b);
}

// Runs `action`, which must raise `message` under `function`.
template <typename Action>
void expect_error(Action action, const std::string& function, const std::string& message) {
    // Captures anything printed while the error is raised and throws that output away.
    testing::internal::CaptureStdout();
    bool raised = false;
    try {
        action();
    } catch (const E_tanagrin_error& error) {
        raised = true;
        EXPECT_EQ(error.function(), function);
        EXPECT_EQ(error.message(), message);
    }
    testing::internal::GetCapturedStdout();
    // This fails if the action returned normally without throwing.
    EXPECT_TRUE(raised) << "expected '" << message << "' under " << function;
}
