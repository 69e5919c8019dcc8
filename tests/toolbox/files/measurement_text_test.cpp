#include "toolbox/files/measurement_text.h"

#include <gtest/gtest.h>

namespace {

TEST(MeasurementText, ApertureNameLongestFirst) {
    const struct {
        const char* text;
        const char* aperture;
    } cases[] = {
        {"SF600 XUSAV UV Inc", "XUSAV"}, // not USAV or SAV, which it contains
        {"USAV", "USAV"},
        {"plate SAV", "SAV"},
        {"MAV 9mm", "MAV"},
        {"XLAV", "XLAV"}, // not LAV
        {"LAV", "LAV"},
        {"lav usav", ""}, // letter case counts
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(measurement_text__aperture_name(c.text), c.aperture);
    }
}

TEST(MeasurementText, UVWordsAndCodes) {
    const struct {
        const char* text;
        std::int32_t UV;
    } cases[] = {
        {"UV Inc", 100},           {"uvinc", 100},
        {"UV Exc", 400},           {"UV Cal [ 85 ]", 85},
        {"uv cal[-3] UV 420", -3}, // the calibration word wins over later words
        {"Calib [12]", 12},        // the other calibration word
        {"UV Cal [85", 666},       // an unclosed "["
        {"UV Cal 85", 666},        // no bracket at all
        {"[7] UV Cal", 666},       // a bracket before the word does not count
        {"UV 400", 400},           {"none", 400},
        {"UV 420", 420},           {"FL420", 420},
        {"UV 460", 460},           {"fl460", 460},
        {"UV Inc UV Exc", 100}, // the order of the tests decides
        {"UV Exc Calib [5]", 400}, {"daylight", 2147483647},
        {"", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(measurement_text__UV(c.text), c.UV);
    }
}

TEST(MeasurementText, SpecularAndGeometry) {
    const struct {
        const char* text;
        const char* specular;
        const char* geometry;
    } cases[] = {
        {"SCI d/8\xB0", "SCI", "d/8\xB0"}, // the Latin-1 degree byte
        {"SCE SCI", "SCI", ""},            // SCI is tested first
        {"SCE", "SCE", ""},
        {"sci", "", ""},                        // letter case counts
        {"D/8\xB0 SCE", "SCE", "d/8\xB0"},      // "D" gives a result starting with "d"
        {"x d/8\xC2\xB0 y", "", "d/8\xC2\xB0"}, // UTF-8 keeps its two bytes
        {"D/8 (no degree)", "", "d/8\xC2\xB0"}, // "D/8" without a degree sign
        {"geometry d/8", "", "d/8\xC2\xB0"},
        {"\xB0 before d/0", "", ""}, // the degree sign comes before the "d"
        {"45/0", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(measurement_text__specular(c.text), c.specular);
        EXPECT_EQ(measurement_text__geometry(c.text), c.geometry);
    }
}

} // namespace
