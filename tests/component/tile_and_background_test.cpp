/*
 * Checks the tile and background colours of IImageSupport and the stored user background of
 * IUserBackgroundColour on a component installed by the InstalledComponent fixture. get_tile wraps
 * GetTileData and frees the returned RGB. The cache-file tests release object_ and set it to null
 * so that the next get creates a fresh object, which reads the files again. Files are hand-made
 * with words and cache_file under the test home, and each test checks that a bad request leaves
 * the current background and its file exactly as they were.
 */
#include "component/background.h"
#include "component/device_colour.h"
#include "platform/task_memory.h"
#include "tests/component/installed_component.h"
#include "tests/support/test_home.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Every output starts at 7, so a test can see which of them GetTileData wrote. operator== compares
// the result, RGB and flags, but not text or returned.
struct tile {
    HRESULT result = E_FAIL;
    __RGB_coordinate RGB{};
    bool returned = false;
    char in_gamut = 7, ok = 7;
    std::uint16_t text[3] = {7, 7, 7};

    bool operator==(const tile& other) const {
        return result == other.result && RGB.R == other.RGB.R && RGB.G == other.RGB.G &&
               RGB.B == other.RGB.B && in_gamut == other.in_gamut && ok == other.ok;
    }
};

// returned records whether GetTileData handed out an RGB block. The block is copied, then freed
// with CoTaskMemFree.
tile get_tile(IImageSupport* image, bool printer, ULONG illuminant, __XYZ_coordinate XYZ,
              bool adapt, bool mark) {
    tile t;
    __RGB_coordinate* RGB = nullptr;
    t.result = image->GetTileData(printer, illuminant, 1, XYZ.X, XYZ.Y, XYZ.Z, adapt, mark,
                                  &t.in_gamut, &t.text[0], &t.text[1], &t.text[2], &t.ok, &RGB);
    if (RGB) {
        t.returned = true;
        t.RGB = *RGB;
        CoTaskMemFree(RGB);
    }
    return t;
}

using TileAndBackground = InstalledComponent;

// The threshold is the sum R+G+B. 128+128+127 = 383 and 255+128+0 = 383 give white text (255);
// 128*3 = 384 and 255+129+0 = 384 give black (0).
TEST(DisplayText, WhiteTextBelow384AndBlackFrom384) {
    struct {
        std::uint16_t R, G, B, text;
    } cases[] = {{0, 0, 0, 255},     {128, 128, 127, 255}, {128, 128, 128, 0},
                 {255, 128, 0, 255}, {255, 129, 0, 0},     {255, 255, 255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.R} + c.G + c.B);
        std::uint16_t r = 1, g = 1, b = 1;
        display_text_colour(c.R, c.G, c.B, r, g, b);
        EXPECT_EQ(r, c.text);
        EXPECT_EQ(g, c.text);
        EXPECT_EQ(b, c.text);
    }
}

TEST_F(TileAndBackground, TileGivesDeviceRgbGamutAndTextColour) {
    auto* image = get<IImageSupport>(IID_IImageSupport);
    ASSERT_NE(image, nullptr);
    // A mid grey of the D65 white: sRGB 124, inside the gamut, white text on it.
    const tile grey = get_tile(image, false, 1, {19.01f, 20.0f, 21.78f}, false, false);
    ASSERT_EQ(grey.result, S_OK);
    EXPECT_TRUE(grey.returned);
    EXPECT_NEAR(grey.RGB.R, 124, 1);
    EXPECT_NEAR(grey.RGB.G, 124, 1);
    EXPECT_NEAR(grey.RGB.B, 124, 1);
    EXPECT_EQ(grey.in_gamut, 1);
    // The separate in-gamut output and the RGB block's own in_gamut member must agree.
    EXPECT_EQ(grey.RGB.in_gamut, 1);
    EXPECT_EQ(grey.ok, 1);
    EXPECT_EQ(grey.text[0], 255);

    // A green no sRGB display shows: marked in black with white text, or clipped.
    const __XYZ_coordinate outside{5, 20, 5};
    // With marking on, an out-of-gamut colour comes back black (sum 0) with white text. With
    // marking off, the clipped RGB keeps a strong green, and its text colour is whatever
    // display_text_colour gives for that RGB.
    const tile marked = get_tile(image, false, 1, outside, false, true);
    ASSERT_EQ(marked.result, S_OK);
    EXPECT_EQ(marked.in_gamut, 0);
    EXPECT_EQ(marked.RGB.R + marked.RGB.G + marked.RGB.B, 0);
    EXPECT_EQ(marked.text[0], 255);
    const tile clipped = get_tile(image, false, 1, outside, false, false);
    EXPECT_EQ(clipped.in_gamut, 0);
    EXPECT_GT(clipped.RGB.G, 100);
    std::uint16_t r, g, b;
    display_text_colour(clipped.RGB.R, clipped.RGB.G, clipped.RGB.B, r, g, b);
    EXPECT_EQ(clipped.text[0], r);

    // An unknown illuminant silently means illuminant 1.
    EXPECT_EQ(get_tile(image, false, 999, {19.01f, 20.0f, 21.78f}, false, false), grey);
}

TEST_F(TileAndBackground, PrinterTilesIgnoreAdaptationAndTheMonitorReturnsAfterwards) {
    auto* image = get<IImageSupport>(IID_IImageSupport);
    ASSERT_NE(image, nullptr);
    // A colour under illuminant A, whose white differs from both devices' whites.
    const __XYZ_coordinate colour{30, 25, 8};
    const tile monitor_plain = get_tile(image, false, 3, colour, false, false);
    const tile monitor_adapted = get_tile(image, false, 3, colour, true, false);
    ASSERT_EQ(monitor_plain.result, S_OK);
    // For the monitor, adaptation changes the result under illuminant 3.
    EXPECT_FALSE(monitor_plain == monitor_adapted);

    const tile printer_plain = get_tile(image, true, 3, colour, false, false);
    const tile printer_adapted = get_tile(image, true, 3, colour, true, false);
    ASSERT_EQ(printer_plain.result, S_OK);
    // For the printer, the adapt flag makes no difference, and the result differs from the
    // monitor's.
    EXPECT_EQ(printer_plain, printer_adapted);
    EXPECT_FALSE(printer_plain == monitor_plain);

    // Asking for the monitor again after printer tiles gives the first answer back, so a printer
    // request leaves no device state behind.
    EXPECT_EQ(get_tile(image, false, 3, colour, false, false), monitor_plain);
}

TEST_F(TileAndBackground, NullOutputsAnswerEPointerWithoutStartingTheLibrary) {
    auto* image = get<IImageSupport>(IID_IImageSupport);
    ASSERT_NE(image, nullptr);
    char in_gamut = 7;
    std::uint16_t r = 7, g = 7, b = 7;
    __RGB_coordinate* RGB = reinterpret_cast<__RGB_coordinate*>(8);
    // The null ok pointer gives E_POINTER, and every other output is cleared anyway: the flags and
    // text are set to 0 and RGB to null.
    EXPECT_EQ(image->GetTileData(0, 1, 1, 1, 1, 1, 0, 0, &in_gamut, &r, &g, &b, nullptr, &RGB),
              E_POINTER);
    EXPECT_EQ(RGB, nullptr);
    EXPECT_EQ(in_gamut + r + g + b, 0);
    // No data folder appears in the test home, so the library was never started.
    EXPECT_FALSE(std::filesystem::exists(quaspect_test::home() / "Corvantix QUASPECT"));
}

TEST_F(TileAndBackground, UserBackgroundPersistsInItsCacheFile) {
    auto* user = get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    ASSERT_NE(user, nullptr);
    __RGB_coordinate* RGB = reinterpret_cast<__RGB_coordinate*>(8);
    // Before any background is set, the call succeeds but returns a null RGB.
    EXPECT_EQ(user->GetUserBackgroundRGB(1, 1, 0, 0, &RGB), S_OK);
    EXPECT_EQ(RGB, nullptr);
    char has = 7;
    ASSERT_EQ(user->HasUserBackground(&has), S_OK);
    EXPECT_EQ(has, 0);

    ASSERT_EQ(user->SetUserBackground_XYZ(30, 31, 32, 1, 2), S_OK);
    ASSERT_EQ(user->HasUserBackground(&has), S_OK);
    EXPECT_EQ(has, 1);
    const auto cache = quaspect_test::home() / "Corvantix QUASPECT" / "Shared" / "ColTools.res" /
                       "cabinet_colours" / "user_background_colour.bin";
    const std::string bytes = quaspect_test::read_file(cache);
    // The saved file begins with the expected 8-byte header and contains the text "user colour".
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x0D\x5B\xBA\x00\x00\x00\x01", 8));
    EXPECT_NE(bytes.find("user colour"), std::string::npos);
    // No file with a ".new" suffix is left next to the cache after the save.
    EXPECT_FALSE(std::filesystem::exists(cache.string() + ".new"));

    // Another object of the process loads it from the cache.
    IUserBackgroundColour* other = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUserBackgroundColour, reinterpret_cast<void**>(&other)),
              S_OK);
    has = 0;
    ASSERT_EQ(other->HasUserBackground(&has), S_OK);
    EXPECT_EQ(has, 1);
    other->Release();

    // A designed curve replaces it, in the same cache file.
    std::vector<float> values(31, 50.0f);
    // Start 400, step 10, 31 values: the points run from 400 to 400 + 30*10 = 700, each at 50.
    __SpectralCurve curve{400, 10, 31, values.data()};
    ASSERT_EQ(user->SetUserBackground(&curve), S_OK);
    ASSERT_EQ(user->HasUserBackground(&has), S_OK);
    EXPECT_EQ(has, 1);
    EXPECT_NE(quaspect_test::read_file(cache), bytes);
    // A null curve is refused with E_POINTER.
    EXPECT_EQ(user->SetUserBackground(nullptr), E_POINTER);
}

TEST_F(TileAndBackground, AForeignCacheFileIsIgnored) {
    const auto cache = quaspect_test::home() / "Corvantix QUASPECT" / "Shared" / "ColTools.res" /
                       "cabinet_colours" / "user_background_colour.bin";
    auto* user = get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    ASSERT_NE(user, nullptr);
    char has = 7;
    ASSERT_EQ(user->HasUserBackground(&has), S_OK); // starts the library and makes the folders
    // Releasing object_ and setting it to null makes the next get create a new object, which reads
    // the cache file again.
    object_->Release();
    object_ = nullptr;

    // 12 bytes: an 8-byte header that differs from the one written by a save, followed by "junk".
    // The new object must treat the file as if no background were stored.
    quaspect_test::write_file(cache, std::string("\x00\x0D\x5B\xBB\x00\x00\x00\x01junk", 12));
    user = get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    ASSERT_EQ(user->HasUserBackground(&has), S_OK);
    EXPECT_EQ(has, 0);
}

// Big-endian words of a hand-made cache file.
std::string words(std::initializer_list<std::uint32_t> values) {
    // Writes each value as four bytes, most significant first; for example, 1 becomes 00 00 00 01.
    std::string bytes;
    for (std::uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(v >> shift));
    return bytes;
}

std::filesystem::path cache_file(const char* name) {
    return quaspect_test::home() / "Corvantix QUASPECT" / "Shared" / "ColTools.res" /
           "cabinet_colours" / name;
}

// Cache files that cannot be read are foreign: passed over, the component works, and a new user
// background replaces the damaged one. A stored curve of a source kind out of range is refused
// when read (it once made the last Release end the process).
TEST_F(TileAndBackground, DamagedCacheFilesAreIgnoredAndRepaired) {
    char has = 7;
    ASSERT_EQ(get<IUserBackgroundColour>(IID_IUserBackgroundColour)->HasUserBackground(&has),
              S_OK); // starts the library and makes the folders
    object_->Release();
    object_ = nullptr;

    // A stored curve of 16 values, followed by two strings, each preceded by a word holding its
    // byte count including the terminating zero (3 for "[]", 12 for "user colour"). Its row labels
    // the source kind as 9.
    std::string foreign_kind = words({875450, 1, 5001, 1, 0, 400, 10, 16, 9, 0, 0, 0});
    for (int i = 0; i < 16; ++i)
        foreign_kind += words({0x42480000}); // 50.0
    foreign_kind +=
        words({3}) + std::string("[]", 3) + words({12}) + std::string("user colour", 12);
    const struct {
        const char* what;
        const char* file;
        std::string bytes;
    } rows[] = {
        {"an empty N5 cache", background_file_N5, ""},
        {"a user background cut short", background_file_user, words({875450, 1, 5001})},
        {"a curve of source kind 9", background_file_user, foreign_kind},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts without a user-background file, so a repair made in an earlier row
        // cannot hide this row's damage.
        std::filesystem::remove(cache_file(background_file_user));
        quaspect_test::write_file(cache_file(r.file), r.bytes);
        auto* user = get<IUserBackgroundColour>(IID_IUserBackgroundColour);
        auto* image = get<IImageSupport>(IID_IImageSupport);
        ASSERT_EQ(user->HasUserBackground(&has), S_OK);
        EXPECT_EQ(has, 0);
        __RGB_coordinate* RGB = nullptr;
        // A damaged N5 file must not stop the N5 background from being returned.
        ASSERT_EQ(image->GetMunsellN5BackgroundRGB(1, 1, 0, 0, &RGB), S_OK);
        ASSERT_NE(RGB, nullptr);
        CoTaskMemFree(RGB);
        // A new colour repairs the user background's file.
        ASSERT_EQ(user->SetUserBackground_XYZ(30, 31, 32, 1, 2), S_OK);
        ASSERT_EQ(user->HasUserBackground(&has), S_OK);
        EXPECT_EQ(has, 1);
        // This releases the only reference, so each row starts with a freshly created object that
        // reads its files again.
        object_->Release(); // the last Release: never ends the process
        object_ = nullptr;
        std::filesystem::remove(cache_file(r.file));
    }
}

// A new user background is checked completely before the current one or its cache file is
// touched: after a refusal the object answers what the file keeps.
TEST_F(TileAndBackground, AnInvalidUserBackgroundChangesNothing) {
    auto* user = get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->SetUserBackground_XYZ(30, 31, 32, 1, 2), S_OK);
    __RGB_coordinate* RGB = nullptr;
    ASSERT_EQ(user->GetUserBackgroundRGB(1, 1, 0, 0, &RGB), S_OK);
    ASSERT_NE(RGB, nullptr);
    const __RGB_coordinate stored = *RGB;
    CoTaskMemFree(RGB);
    const std::string cache = quaspect_test::read_file(cache_file(background_file_user));

    // Each row is followed by checks that the background, its RGB and the cache bytes are
    // unchanged.
    std::vector<float> values(31, 50.0f);
    const struct {
        const char* what;
        __SpectralCurve curve;
        HRESULT result;
    } rows[] = {
        {"no values for 31 points", {400, 10, 31, nullptr}, E_POINTER},
        {"a step of 0", {400, 0, 31, values.data()}, DISP_E_EXCEPTION},
        {"a grid of no curve specification", {400, 50, 7, values.data()}, DISP_E_EXCEPTION},
        {"31 points from 401 nm", {401, 10, 31, values.data()}, DISP_E_EXCEPTION},
        {"no points", {400, 10, 0, values.data()}, DISP_E_EXCEPTION},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        __SpectralCurve curve = r.curve;
        EXPECT_EQ(user->SetUserBackground(&curve), r.result);
        char has = 0;
        ASSERT_EQ(user->HasUserBackground(&has), S_OK);
        EXPECT_EQ(has, 1);
        RGB = nullptr;
        ASSERT_EQ(user->GetUserBackgroundRGB(1, 1, 0, 0, &RGB), S_OK);
        ASSERT_NE(RGB, nullptr);
        EXPECT_EQ(std::tie(RGB->R, RGB->G, RGB->B), std::tie(stored.R, stored.G, stored.B));
        CoTaskMemFree(RGB);
        EXPECT_EQ(quaspect_test::read_file(cache_file(background_file_user)), cache);
    }
}

} // namespace

namespace {

// A start that fails (no CommonDir) is retried by the next call, which succeeds once the cause
// is gone; backgrounds then come from the built-in defaults.
TEST_F(TileAndBackground, AFailedStartIsRetriedByTheNextCall) {
    // Removing the key takes CommonDir away, so the first call's start fails.
    ASSERT_EQ(registry::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix"), S_OK);
    auto* image = get<IImageSupport>(IID_IImageSupport);
    ASSERT_NE(image, nullptr);
    __RGB_coordinate* RGB = reinterpret_cast<__RGB_coordinate*>(8);
    EXPECT_EQ(image->GetMunsellN7BackgroundRGB(1, 1, 0, 0, &RGB), DISP_E_EXCEPTION);
    // Even on failure, the output pointer is set to null.
    EXPECT_EQ(RGB, nullptr);

    // Restoring CommonDir is enough: the same object's next call starts the library and succeeds.
    ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                  RESOURCE_DIRECTORY),
              S_OK);
    ASSERT_EQ(image->GetMunsellN7BackgroundRGB(1, 1, 0, 0, &RGB), S_OK);
    ASSERT_NE(RGB, nullptr);
    // Munsell N7 is a light neutral: a grey well above the middle, always reported in gamut.
    EXPECT_EQ(RGB->in_gamut, 1);
    EXPECT_GT(RGB->G, 150);
    EXPECT_NEAR(RGB->R, RGB->G, 6);
    EXPECT_NEAR(RGB->B, RGB->G, 6);
    CoTaskMemFree(RGB);
}

TEST_F(TileAndBackground, WhiteAndBlackFollowTheDeviceCalibration) {
    auto* image = get<IImageSupport>(IID_IImageSupport);
    ASSERT_NE(image, nullptr);
    __RGB_coordinate* RGB = nullptr;
    // The default monitor is calibrated with a D65 white of luminance 100: the lightest neutral
    // it shows under D65 is its white.
    ASSERT_EQ(image->GetBackgroundWhiteRGB(1, 1, 0, 0, &RGB), S_OK);
    ASSERT_NE(RGB, nullptr);
    EXPECT_GE(RGB->R, 254);
    EXPECT_GE(RGB->G, 254);
    EXPECT_GE(RGB->B, 254);
    CoTaskMemFree(RGB);
    // Y = 0.001 of the white's chromaticity is black on any display.
    ASSERT_EQ(image->GetBackgroundBlackRGB(1, 1, 0, 0, &RGB), S_OK);
    ASSERT_NE(RGB, nullptr);
    // The black background comes back as 0, 0, 0.
    EXPECT_EQ(RGB->R + RGB->G + RGB->B, 0);
    CoTaskMemFree(RGB);
    // Under illuminant A without adaptation the neutral white is yellowish on a D65 display: the
    // lightest one in gamut has full red and less blue.
    ASSERT_EQ(image->GetBackgroundWhiteRGB(3, 1, 0, 0, &RGB), S_OK);
    ASSERT_NE(RGB, nullptr);
    EXPECT_EQ(RGB->in_gamut, 1);
    EXPECT_GT(RGB->R, RGB->B + 50);
    CoTaskMemFree(RGB);
}

} // namespace

namespace {

// Colours no getter could render are refused before anything is given up or stored: the
// previous background answers as before and its cache file keeps every byte.
TEST_F(TileAndBackground, AUserBackgroundThatCannotBeRenderedIsRefused) {
    auto* user = get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    ASSERT_NE(user, nullptr);
    // The background stored here, its RGB in before and its file bytes are what every refused case
    // must leave unchanged.
    ASSERT_EQ(user->SetUserBackground_XYZ(30, 31, 32, 1, 1), S_OK);
    __RGB_coordinate* before = nullptr;
    ASSERT_EQ(user->GetUserBackgroundRGB(1, 1, 0, 0, &before), S_OK);
    ASSERT_NE(before, nullptr);
    const auto cache = quaspect_test::home() / "Corvantix QUASPECT" / "Shared" / "ColTools.res" /
                       "cabinet_colours" / "user_background_colour.bin";
    const std::string bytes = quaspect_test::read_file(cache);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    std::vector<float> huge(31, 50.0f), with_nan(31, 50.0f), fine(31, 50.0f);
    // Only one point is made extreme (1e30 at index 7, NaN at index 3), so one bad value is enough
    // for a refusal.
    huge[7] = 1e30f;
    with_nan[3] = nan;
    struct bad {
        const char* name;
        std::function<HRESULT()> set;
    } cases[] = {
        {"NaN X", [&] { return user->SetUserBackground_XYZ(nan, 31, 32, 1, 1); }},
        {"infinite Z", [&] { return user->SetUserBackground_XYZ(30, 31, inf, 1, 1); }},
        {"absurd Y", [&] { return user->SetUserBackground_XYZ(30, 1e30f, 32, 1, 1); }},
        {"negative X", [&] { return user->SetUserBackground_XYZ(-30, 31, 32, 1, 1); }},
        {"unknown illuminant", [&] { return user->SetUserBackground_XYZ(30, 31, 32, 999, 1); }},
        {"1e30 % in a curve",
         [&] {
             __SpectralCurve c{400, 10, 31, huge.data()};
             return user->SetUserBackground(&c);
         }},
        {"NaN in a curve",
         [&] {
             __SpectralCurve c{400, 10, 31, with_nan.data()};
             return user->SetUserBackground(&c);
         }},
        {"a curve at 65000 nm",
         [&] {
             // A valid set of values, but starting at 65000 nm; the next case uses the same values
             // with a 3 nm step.
             __SpectralCurve c{65000, 10, 31, fine.data()};
             return user->SetUserBackground(&c);
         }},
        {"a 3 nm step",
         [&] {
             __SpectralCurve c{400, 3, 31, fine.data()};
             return user->SetUserBackground(&c);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stdout is captured and discarded around each refused call.
        testing::internal::CaptureStdout();
        const HRESULT hr = c.set();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(hr, DISP_E_EXCEPTION);
        IErrorInfo* info = nullptr;
        // When an error object is set, its cause must not be empty.
        if (GetErrorInfo(0, &info) == S_OK) {
            EXPECT_NE(GetErrorInfoCause(info), "");
            info->Release();
        }
        char has = 0;
        ASSERT_EQ(user->HasUserBackground(&has), S_OK);
        EXPECT_EQ(has, 1);
        __RGB_coordinate* after = nullptr;
        ASSERT_EQ(user->GetUserBackgroundRGB(1, 1, 0, 0, &after), S_OK);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->R, before->R);
        EXPECT_EQ(after->G, before->G);
        EXPECT_EQ(after->B, before->B);
        CoTaskMemFree(after);
        // The cache file keeps every byte after the refusal.
        EXPECT_EQ(quaspect_test::read_file(cache), bytes);
    }
    // before is freed only after the loop, because every case compares against it.
    CoTaskMemFree(before);
}

} // namespace
