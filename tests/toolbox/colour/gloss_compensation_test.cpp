#include "toolbox/colour/gloss_compensation.h"

#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <string>

namespace {

gloss_compensation_table table_60() {
    return {60, {{0.0f, 0.0f}, {50.0f, 1.0f}, {100.0f, 2.0f}}};
}

// Interpolation inside the table, extrapolation from the first or last two pairs outside it, and
// a gloss value within the tolerance of a pair giving that pair's offset.
TEST(GlossCompensation, OffsetInterpolationAndExtrapolation) {
    struct row {
        gloss_compensation_table table;
        float gloss;
        float offset;
    };
    const row rows[] = {
        {table_60(), 25.0f, 0.5f},
        {table_60(), 75.0f, 1.5f},
        {table_60(), 150.0f, 3.0f},
        {table_60(), -10.0f, -0.2f},
        {table_60(), 50.0f, 1.0f},
        {table_60(), 50.0004f, 1.0f},
        {table_60(), 100.0f, 2.0f},
        {{60, {{10.0f, 0.7f}}}, 99.0f, 0.7f},
        {{60, {}}, 10.0f, 0.0f},
        // Coinciding gloss values give no line: the offset on g's side is taken.
        {{60, {{0.0f, 0.0f}, {50.0f, 1.0f}, {50.0f, 3.0f}}}, 60.0f, 3.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.gloss << " in " << r.table.pairs.size() << " pairs");
        EXPECT_NEAR(gloss_compensation__interpolate(r.table, r.gloss), r.offset, 1e-5);
    }
}

// Table files: the geometry, then pairs up to the end, an incomplete last pair dropped; files of
// other extensions and files without a geometry are not tables.
TEST(GlossCompensation, TablesAreLoadedFromTheirDirectory) {
    const auto directory = quaspect_test::home() / "gloss";
    quaspect_test::write_file(directory / "a.gloss_compensation",
                              "60\r\n 0 0\r\n 50 1 // comment\r\n 100 2\r\n 150\r\n");
    quaspect_test::write_file(directory / "b.gloss_compensation", "20\r\n0 0.1\r\n10 0.4\r\n");
    quaspect_test::write_file(directory / "c.gloss_compensation", "no numbers here");
    quaspect_test::write_file(directory / "d.txt", "85\r\n0 5\r\n");
    ASSERT_EQ(gloss_compensation__load(directory.string()), 2u);
    const auto& tables = gloss_compensation__tables();
    EXPECT_EQ(tables[0].geometry, 60);
    EXPECT_EQ(tables[0].pairs,
              (std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {50.0f, 1.0f}, {100.0f, 2.0f}}));
    EXPECT_EQ(tables[1].geometry, 20);

    EXPECT_FLOAT_EQ(colour__gloss_offset(60, 25.0f), 0.5f);
    EXPECT_FLOAT_EQ(colour__gloss_offset(20, 5.0f), 0.25f);
    // Geometries compare as unsigned 16-bit numbers.
    EXPECT_FLOAT_EQ(colour__gloss_offset(60 + 65536, 25.0f), 0.5f);
    EXPECT_EQ(colour__gloss_offset(85, 25.0f), 0.0f);

    EXPECT_EQ(gloss_compensation__load((quaspect_test::home() / "missing").string()), 0u);
    EXPECT_EQ(colour__gloss_offset(60, 25.0f), 0.0f);
}

TEST(GlossCompensation, TheShippedTablesCoverTheThreeGeometries) {
    ASSERT_EQ(gloss_compensation__load(QUASPECT_RESOURCE_DIR
                                       "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/"
                                       "ColTools.res/gloss_compensation.res"),
              3u);
    for (std::int32_t geometry : {20, 60, 85}) {
        SCOPED_TRACE(geometry);
        // A matt surface needs no compensation; readings beyond the tables are held.
        EXPECT_NEAR(colour__gloss_offset(geometry, 0.0f), 0.0f, 1e-6);
        EXPECT_NEAR(colour__gloss_offset(geometry, 2000.0f),
                    colour__gloss_offset(geometry, 1000.0f), 1e-4);
    }
    gloss_compensation__stop();
}

colour glossy_measured(const char* geometry) {
    colour c;
    c.kind = colour_reflectance;
    c.curve.data.assign(16, 40.0f);
    c.curve.first_wavelength = 400;
    c.curve.wavelength_step_size = 20;
    c.curve.source_kind = curve_source_measured;
    c.gloss = colour_gloss{60, 25.0f};
    c.details.kind = details_measurement;
    c.details.geometry = geometry;
    c.name = "tile";
    return c;
}

// Only a glossy measured SCI colour with compensation enabled is lowered, and it loses its gloss,
// so that compensating it again changes nothing.
TEST(GlossCompensation, CompensationOfAColour) {
    const auto directory = quaspect_test::home() / "gloss";
    quaspect_test::write_file(directory / "g60.gloss_compensation", "60 0 0 50 1 100 2");
    ASSERT_EQ(gloss_compensation__load(directory.string()), 1u);

    const colour SCI = glossy_measured("SCI");
    const colour compensated = colour__compensate_gloss(SCI, true, 1, 1, 1, 5);
    EXPECT_EQ(compensated.kind, colour_reflectance);
    EXPECT_EQ(compensated.curve.data, std::vector<float>(16, 39.5f));
    EXPECT_FALSE(compensated.gloss.has_value());
    EXPECT_EQ(compensated.details, SCI.details);
    const colour again = colour__compensate_gloss(compensated, true, 1, 1, 1, 5);
    EXPECT_EQ(again.curve.data, compensated.curve.data);

    colour synthetic = SCI;
    synthetic.details.kind = details_none;
    for (const colour& unchanged : {glossy_measured("SCE"), synthetic}) {
        SCOPED_TRACE(unchanged.details.geometry + std::to_string(unchanged.details.kind));
        const colour result = colour__compensate_gloss(unchanged, true, 1, 1, 1, 5);
        EXPECT_EQ(result.curve.data, unchanged.curve.data);
        EXPECT_TRUE(result.gloss.has_value());
    }
    EXPECT_EQ(colour__compensate_gloss(SCI, false, 1, 1, 1, 5).curve.data, SCI.curve.data);

    // The entry point without an enable argument follows the library-wide flag, off by default.
    EXPECT_FALSE(colour__get_gloss_compensation());
    EXPECT_EQ(colour__compensate_gloss(SCI, 1, 1, 1, 5).curve.data, SCI.curve.data);
    colour__set_gloss_compensation(true);
    EXPECT_EQ(colour__compensate_gloss(SCI, 1, 1, 1, 5).curve.data, compensated.curve.data);
    gloss_compensation__stop();
    EXPECT_FALSE(colour__get_gloss_compensation());
}

} // namespace
