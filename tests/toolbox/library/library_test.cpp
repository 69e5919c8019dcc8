#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "tests/support/test_home.h"
#include "toolbox/colour/illuminant.h"
#include "toolbox/colour/illuminant_keys.h"
#include "toolbox/environment/environment.h"
#include "toolbox/image/formats/image_type.h"
#include "toolbox/library/library.h"

#include <gtest/gtest.h>

namespace {

// A failed start leaves the library unstarted, so that the next call can start it once the
// cause is gone.
TEST(LibraryStart, AFailedStartLeavesTheLibraryUnstartedAndIsRetried) {
    CoInitialize(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_ANY_THROW(library__start());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("[sys_clr_env__init]: 'failed to initialise Corvantix_CommonLocations'"),
              std::string::npos);
    EXPECT_FALSE(library__is_started());

    const auto templates = quaspect_test::home() / "installation" / "Corvantix Quaspect XYZ to RGB";
    for (const char* kind : {"Quaspect_WinUser", "Quaspect_Global", "Quaspect_Terminal"})
        quaspect_test::write_file(templates / kind / "readme.txt", kind);
    ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                  (quaspect_test::home() / "installation").string()),
              S_OK);
    ASSERT_EQ(register_module(LOCATIONS_MODULE_PATH), S_OK);
    ASSERT_EQ(register_module(FRAMEWORK_MODULE_PATH), S_OK);

    // Preferences left by an earlier session of the process do not survive a start.
    image__set_preferred_import_type(image_type_BMP_24);
    image__set_preferred_export_type(image_type_BMP_24);
    ASSERT_EQ(image__preferred_import_type(), image_type_BMP_24);
    ASSERT_EQ(image__preferred_export_type(), image_type_BMP_24);
    testing::internal::CaptureStdout();
    library__start();
    EXPECT_EQ(image__preferred_import_type(), image_type_BMP);
    EXPECT_EQ(image__preferred_export_type(), image_type_BMP);
    const std::string banner = testing::internal::GetCapturedStdout();
    EXPECT_NE(banner.find("Tintara ToolBox"), std::string::npos);
    EXPECT_TRUE(library__is_started());
    EXPECT_EQ(quaspect_test::read_file(sys_clr_env__file(location_user, "readme.txt")),
              "Quaspect_Terminal");

    library__stop();
    EXPECT_FALSE(library__is_started());
    CoFreeUnusedLibraries();
    CoUninitialize();
}

} // namespace

namespace {

// The installation this build ships: a first start stocks a new user's directories from it.
TEST(LibraryStart, TheShippedResourcesStockANewUser) {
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
    for (const auto& [location, name] : {std::pair{location_curve_data, "specify.crv"},
                                         std::pair{location_ms89_tolerances, "ms89_tolerences"},
                                         std::pair{location_illuminant_tables, "ill_keys.txt"}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(quaspect_test::read_file(sys_clr_env__file(location, name)).empty());
    }

    // The shipped key slots (TL84, D65, CWF, A) hold codes the Framework knows: each slot,
    // emptied and set again, takes its code back. The M&S 89 illuminants are known too.
    EXPECT_TRUE(illuminant_keys__read());
    const std::uint32_t defaults[] = {20, 1, 4, 3};
    for (int slot = 1; slot <= illuminant_key_slots; ++slot) {
        SCOPED_TRACE(slot);
        const std::uint32_t code = illuminant_keys__get(slot);
        EXPECT_EQ(code, defaults[slot - 1]);
        illuminant_keys__set(slot, 0);
        EXPECT_EQ(illuminant_keys__get(slot), 0u);
        illuminant_keys__set(slot, code);
        EXPECT_EQ(illuminant_keys__get(slot), code);
    }
    for (std::uint32_t code : {illuminant_MandS_1, illuminant_MandS_2, illuminant_MandS_3})
        EXPECT_TRUE(illuminant__is_valid(code)) << code;
    library__stop();
    CoFreeUnusedLibraries();
    CoUninitialize();
}

} // namespace
