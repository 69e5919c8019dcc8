/*
 * Starts the whole library against the shipped resource directory, then inspects the
 * colour-difference state it leaves. The registry value and both module registrations must be in
 * place before library__start. Its standard output is captured and must hold no ERROR line. After
 * stop the gloss tables are empty, and the COM calls bracket the whole test.
 */
#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "toolbox/colour/difference_formula.h"
#include "toolbox/colour/gloss_compensation.h"
#include "toolbox/colour/ms89.h"
#include "toolbox/library/library.h"

#include <gtest/gtest.h>

namespace {

// The library start reads the shipped gloss compensation tables and M&S 89 tolerances, and
// leaves M&S 89 disabled; the stop forgets them.
TEST(LibraryStart, ColourDifferenceSettingsAndGlossTables) {
    CoInitialize(nullptr);
    ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                  RESOURCE_DIRECTORY),
              S_OK);
    ASSERT_EQ(register_module(LOCATIONS_MODULE_PATH), S_OK);
    ASSERT_EQ(register_module(FRAMEWORK_MODULE_PATH), S_OK);
    testing::internal::CaptureStdout();
    library__start();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

    EXPECT_EQ(gloss_compensation__tables().size(), 3u);
    EXPECT_GT(colour__gloss_offset(60, 50.0f), 0.0f);
    EXPECT_FALSE(colour__get_gloss_compensation());
    EXPECT_FALSE(ms89__is_enabled());
    EXPECT_EQ(ms89__get_display_name(), "M&S89");
    EXPECT_EQ(ms89__get_default_illuminant(), 41u);
    EXPECT_FLOAT_EQ(ms89__get_tolerances(43).DE, 1.5f);
    EXPECT_EQ(colour__get_working_colour_difference_method(), 0u);

    library__stop();
    EXPECT_TRUE(gloss_compensation__tables().empty());
    CoFreeUnusedLibraries();
    CoUninitialize();
}

} // namespace
