#pragma once

// The parts of a library start that synthetic reflectance needs: the Framework's services and
// device translations, the installed curve specifications and the synthetic module itself.

#include "platform/com_runtime.h"
#include "toolbox/colour/colour_coordinates.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/tristimulus.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/synthetic/synthetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

class synthetic_started : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(register_module(FRAMEWORK_PATH), S_OK);
        framework__start();
        weights__start();
        curve__read_specifications(QUASPECT_RESOURCE_DIR
                                   "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/"
                                   "curves.res/specify.crv");
        synthetic__start();
    }
    void TearDown() override {
        synthetic__stop();
        curve__stop();
        weights__stop();
        framework__stop();
    }
};

// The pairs the tests run under: D65 with the 10 degree observer, A and F11 with the 2 degree
// observer.
struct test_pair {
    std::uint32_t illuminant;
    std::uint32_t observer;
};
inline constexpr test_pair D65_10{1, 2};
inline constexpr test_pair A_2{3, 1};
inline constexpr test_pair F11_2{6, 1};

// CIELab colour difference of two XYZ under a pair.
inline float delta_E(const colour_coordinates& a, const colour_coordinates& b, test_pair pair) {
    const colour_coordinates La = translate__XYZ_to_Lab(a, pair.illuminant, pair.observer);
    const colour_coordinates Lb = translate__XYZ_to_Lab(b, pair.illuminant, pair.observer);
    return std::hypot(La[0] - Lb[0], La[1] - Lb[1], La[2] - Lb[2]);
}

// A designed 10 nm curve from 400 to 700 nm.
inline spectral_curve visible_curve() {
    spectral_curve curve;
    curve.data.assign(31, 0.0f);
    curve.first_wavelength = 400;
    curve.wavelength_step_size = 10;
    curve.source_kind = curve_source_designed;
    curve.bandpass_corrected = true;
    return curve;
}

// A random smooth reflectance inside the object-colour solid: a base and three Gaussian bumps
// or dips, kept within 1 .. 99 %.
inline spectral_curve random_smooth_curve(std::mt19937& random) {
    std::uniform_real_distribution<float> base(5.0f, 80.0f), height(-40.0f, 60.0f),
        centre(380.0f, 720.0f), width(20.0f, 150.0f);
    spectral_curve curve = visible_curve();
    const float b = base(random);
    float h[3], c[3], w[3];
    for (int k = 0; k < 3; ++k) {
        h[k] = height(random);
        c[k] = centre(random);
        w[k] = width(random);
    }
    for (std::size_t i = 0; i < curve.data.size(); ++i) {
        const float wavelength = 400.0f + 10.0f * float(i);
        float v = b;
        for (int k = 0; k < 3; ++k)
            v += h[k] * std::exp(-std::pow((wavelength - c[k]) / w[k], 2.0f));
        curve.data[i] = std::clamp(v, 1.0f, 99.0f);
    }
    return curve;
}

// Synthesises the XYZ of 150 random smooth curves under each test pair with the current method
// and expects each curve made by `generator` and within CIELab 0.01; records the worst difference.
inline void expect_smooth_curves_come_back(std::mt19937& random, std::uint32_t generator) {
    for (const test_pair pair : {D65_10, A_2}) {
        SCOPED_TRACE(testing::Message() << "pair " << pair.illuminant << "/" << pair.observer);
        float worst = 0;
        for (int n = 0; n < 150; ++n) {
            const spectral_curve source = random_smooth_curve(random);
            const colour_coordinates XYZ =
                tristimulus__integrate(source, pair.illuminant, pair.observer);
            const spectral_curve curve =
                synthetic__reflectance_from_XYZ(XYZ, pair.illuminant, pair.observer);
            ASSERT_EQ(curve.points(), 35);
            EXPECT_EQ(curve.source_number, generator);
            const colour_coordinates back =
                tristimulus__integrate(curve, pair.illuminant, pair.observer);
            const float difference = delta_E(back, XYZ, pair);
            worst = std::max(worst, difference);
            EXPECT_LT(difference, 0.01f)
                << "curve " << n << ": XYZ " << XYZ[0] << ", " << XYZ[1] << ", " << XYZ[2]
                << " came back as " << back[0] << ", " << back[1] << ", " << back[2];
        }
        testing::Test::RecordProperty(pair.illuminant == 1 ? "worst_dE_D65_10" : "worst_dE_A_2",
                                      std::to_string(worst));
    }
}

// Runs `action`, which must raise `message` under `function`; answers what was written.
template <typename Action>
std::string expect_error(Action action, const std::string& function, const std::string& message) {
    testing::internal::CaptureStdout();
    bool raised = false;
    try {
        action();
    } catch (const E_tanagrin_error& error) {
        raised = true;
        EXPECT_EQ(error.function(), function);
        EXPECT_EQ(error.message(), message);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(raised) << "expected '" << message << "' under " << function;
    return output;
}
