#pragma once

// What the colour-file tests share: the curve specifications of the installed resources, small
// colour sets built in code, and the library's output of a call.

#include "tests/support/test_home.h"
#include "toolbox/base_colour/colour_set.h"
#include "toolbox/colour/colour.h"
#include "toolbox/colour/curve.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class colour_files : public ::testing::Test {
protected:
    void SetUp() override {
        curve__read_specifications(QUASPECT_RESOURCE_DIR
                                   "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/"
                                   "curves.res/specify.crv");
    }
    void TearDown() override { curve__stop(); }

    static std::string path(const std::string& name) {
        return (quaspect_test::home() / name).string();
    }
    static std::string write(const std::string& name, const std::string& bytes) {
        quaspect_test::write_file(quaspect_test::home() / name, bytes);
        return path(name);
    }
};

// A measured 16-point curve from 400 nm at 20 nm.
inline colour curve_colour(const std::vector<float>& values) {
    colour c = colour__build_curve(curve_source_measured, static_cast<std::int32_t>(values.size()),
                                   400, 20);
    c.curve.data = values;
    return c;
}

// Two colours: an unnamed measured one (0, 5.25, 10.5 ... 78.75 %) stamped 1700000000, and
// "Navy", a synthetic curve of generator 7 (80, 75 ... 5 %) with 60 degree gloss 45.3, stamped
// 3000000000 (in 2065, beyond the signed 32-bit range).
inline colour_set two_colours() {
    std::vector<float> rising, falling;
    for (int i = 0; i < 16; ++i) {
        rising.push_back(5.25f * static_cast<float>(i));
        falling.push_back(80.0f - 5.0f * static_cast<float>(i));
    }
    colour_set set = colour_set__create();
    colour_set__add(set, curve_colour(rising), 1700000000);
    colour navy = curve_colour(falling);
    navy.curve.source_kind = curve_source_synthetic;
    navy.curve.source_number = 7;
    navy.name = "Navy";
    navy.gloss = colour_gloss{60, 45.3f};
    colour_set__add(set, navy, 3000000000u);
    return set;
}

// Runs `action` and answers what the library wrote to standard output.
inline std::string library_output(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
