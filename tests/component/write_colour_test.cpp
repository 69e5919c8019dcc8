/*
 * Component tests for the IWriteColour appends. Each test resets the environment file to a fixed
 * prefix, calls one append method and checks the added bytes two ways: as big-endian 32-bit words,
 * and by reading them back with the colour library started in this process. SetUp writes the
 * prefix and a QTX file whose section 0 is a standard and section 1 a batch. Helpers find each
 * record by subtracting the prefix length. The failure tests require DISP_E_EXCEPTION and an
 * untouched file, for bad inputs and for a lowered file-size limit. The last test compares the
 * calibration time stamp with the Framework's.
 */
#include "component/background.h"
#include "marshalling/interface_definitions.h"
#include "platform/bstr.h"
#include "platform/task_memory.h"
#include "tests/component/installed_component.h"
#include "tests/support/test_home.h"
#include "toolbox/colour/colour_file.h"
#include "toolbox/files/qtx_file.h"
#include "toolbox/image/LCh_pixel_list.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_build.h"
#include "toolbox/library/library.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using quaspect_test::read_file;
using quaspect_test::write_file;

// Prefix of the environment file before every append; appended() and read_record() subtract its 16
// bytes to reach what an append added.
const std::string existing = "EXISTING CONTENT";

// Reads four bytes at `at` as a big-endian unsigned value; bytes.at throws std::out_of_range if
// fewer than four remain. Example: bytes 00 00 13 89 give 0x1389 = 5001.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Comma-terminated list of `count` values rising by 1.5 from `base`, each with six decimals from
// std::to_string; count 2 and base 5 give "5.000000,6.500000,".
std::string reflectances(int count, double base) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(base + 1.5 * i) + ",";
    return text;
}

// One QTX section: the header line, then NAME, DATETIME, REFLPOINTS, REFLINTERVAL, REFLLOW and R
// lines, each key prefixed with `p`, with 31 values to match REFLPOINTS=31.
std::string qtx_section(const std::string& header, const std::string& p, const std::string& name,
                        std::uint32_t time, double base) {
    return header + "\n" + p + "NAME=" + name + "\n" + p + "DATETIME=" + std::to_string(time) +
           ",\n" + p + "REFLPOINTS=31,\n" + p + "REFLINTERVAL=10,\n" + p + "REFLLOW=400,\n" + p +
           "R=" + reflectances(31, base) + "\n";
}

// Lowers the file-size limit for one scope; writes beyond it fail with EFBIG instead of a signal.
struct file_size_limit {
    // Limits in force before the constructor ran; the destructor puts them back.
    rlimit old{};
    explicit file_size_limit(rlim_t bytes) {
        // With SIGXFSZ ignored, a write past the limit returns an EFBIG error instead of ending
        // the test process.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered; the hard limit stays, so the destructor may raise the
        // soft limit back to its old value.
        rlimit next = old;
        next.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &next);
    }
    ~file_size_limit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

// The tests read what was appended with this process's own copy of the colour library.
class WriteColour : public InstalledComponent {
protected:
    // Section index 0 is the standard (time 1700000000, base 20) and index 1 the batch (time
    // 1700000001, base 5); the tests rely on this order.
    void SetUp() override {
        InstalledComponent::SetUp();
        library__start();
        write_file(environment, existing);
        write_file(qtx, qtx_section("[STANDARD_DATA 1]", "STD_", "Standard", 1700000000, 20) +
                            qtx_section("[BATCH_DATA 1]", "BAT_", "Batch one", 1700000001, 5));
    }
    // Stops the library before the base teardown, the reverse of SetUp's order.
    void TearDown() override {
        library__stop();
        InstalledComponent::TearDown();
    }

    IWriteColour* writer() { return get<IWriteColour>(IID_IWriteColour); }

    // What the last append added after the existing content.
    std::string appended() const {
        // A shorter file makes the prefix check fail and yields an empty string rather than
        // throwing.
        const std::string bytes = read_file(environment);
        EXPECT_EQ(bytes.substr(0, existing.size()), existing) << "earlier content changed";
        return bytes.size() < existing.size() ? "" : bytes.substr(existing.size());
    }

    // The named record at `offset` of the appended bytes, and the offset after it.
    colour read_record(std::size_t offset, std::size_t* end = nullptr) const {
        // Seeks past the prefix plus `offset` and reads one named colour; `end` gets the stream
        // position less the prefix, so with offset 0 it is the record's length.
        file_stream stream = file__open(environment.string());
        file__set(stream, existing.size() + offset);
        colour c = colour__read_named(stream);
        if (end)
            *end = static_cast<std::size_t>(file__position(stream)) - existing.size();
        return c;
    }

    // An image of two objects whose list order puts a hidden one last: the principal object is
    // the displayed one before it. Answers the path and the two ids (principal first).
    std::string write_image(std::uint16_t& principal, std::uint16_t& hidden) {
        // Builds two objects, each from a two-colour pixel list; the first value passed shifts by
        // 10 per object, so their colours differ.
        LCh_image image = image_LCh__new_normalised();
        std::uint16_t ids[2] = {};
        for (int i = 0; i < 2; ++i) {
            LCh_pixel_list list = LCh_pixel_list__create(2);
            const auto y = static_cast<std::uint16_t>(i);
            image_LCh__main_add_LCh_colour_to_colour_map(list, 30.0f + 10 * i, 20, 1.0f, 0, 0, 0, 0,
                                                         y, 3);
            image_LCh__main_add_LCh_colour_to_colour_map(list, 35.0f + 10 * i, 22, 1.1f, 0, 0, 0, 3,
                                                         y, 1);
            // The returned id is kept so the object can be hidden and looked up after the round
            // trip.
            ids[i] = image_LCh__build_object(image, list, std::nullopt, 1, 1, 5, false, true);
        }
        // New objects go to the front: the first one built is last in list order.
        EXPECT_EQ(image.objects.back().object_id, ids[0]);
        // Hiding the last object in list order leaves the second-built object as the principal
        // one.
        image_LCh__hide_object(image, ids[0]);
        principal = ids[1];
        hidden = ids[0];
        const std::string path = (quaspect_test::home() / "image.lch").string();
        EXPECT_TRUE(image_LCh__save(image, path, true));
        return path;
    }

    // Both files live under the test home; SetUp rewrites them before each test.
    fs::path environment = quaspect_test::home() / "environment.env";
    fs::path qtx = quaspect_test::home() / "colours.qtx";
};

TEST_F(WriteColour, QtxColourIsAppendedTwiceWithItsTimeStamp) {
    IWriteColour* w = writer();
    ASSERT_NE(w, nullptr);
    bstr_holder env(bstr_from_utf8(environment.string()));
    bstr_holder file(bstr_from_utf8(qtx.string()));
    for (ULONG index : {0u, 1u}) {
        SCOPED_TRACE(index);
        // Rewriting the prefix for each index makes appended() see only this iteration's append.
        write_file(environment, existing);
        ASSERT_EQ(w->AppendColourFromQTXFileToEnvironmentFile(env.get(), file.get(), index), S_OK);
        const std::string bytes = appended();
        // record, time, record, time: two equal halves.
        ASSERT_EQ(bytes.size() % 2, 0u);
        const std::size_t half = bytes.size() / 2;
        EXPECT_EQ(bytes.substr(0, half), bytes.substr(half));
        EXPECT_EQ(u32_at(bytes, 0), 5001u);
        EXPECT_EQ(u32_at(bytes, 4), 1u) << "a reflectance colour";
        // The time stamp is the section's DATETIME: 1700000000 for index 0, 1700000001 for index
        // 1.
        EXPECT_EQ(u32_at(bytes, half - 4), 1700000000u + index);

        std::size_t end = 0;
        const colour record = read_record(0, &end);
        // The record fills the whole first half except its last four bytes, the time stamp.
        EXPECT_EQ(end, half - 4);
        // The same library's QTX reader gives the expected colour, so the test compares the
        // appended record with the file's own colour, not with fixed numbers.
        const timed_colour expected = qtx_file__read_colour(qtx.string(), index);
        EXPECT_TRUE(colour__equal_named(record, expected.value, false));
        EXPECT_EQ(record.name, index == 0 ? "Standard" : "Batch one");
        EXPECT_EQ(record.QTX_extra, expected.value.QTX_extra);
    }
}

TEST_F(WriteColour, RecolouredImageIsAppendedAsAVersion7Image) {
    IWriteColour* w = writer();
    ASSERT_NE(w, nullptr);
    std::uint16_t principal = 0, hidden = 0;
    const std::string image_path = write_image(principal, hidden);
    bstr_holder env(bstr_from_utf8(environment.string()));
    bstr_holder image(bstr_from_utf8(image_path));
    bstr_holder file(bstr_from_utf8(qtx.string()));
    ASSERT_EQ(w->AppendRecolouredImageToEnvironmentFile(env.get(), image.get(), file.get(), 1),
              S_OK);
    const std::string bytes = appended();
    ASSERT_GE(bytes.size(), 8u);
    // The second word is the version as raw float bits.
    EXPECT_EQ(u32_at(bytes, 0), image_LCh_identifier);
    const std::uint32_t version_bits = u32_at(bytes, 4);
    float version = 0;
    // Copying the bits into a float avoids aliasing rules; 7.0f is 0x40E00000.
    std::memcpy(&version, &version_bits, 4);
    EXPECT_EQ(version, 7.0f);

    // The principal object now has the batch's colour; the hidden one kept its own.
    file_stream stream = file__open(environment.string());
    file__set(stream, existing.size());
    // Anything the image readers print to standard output is captured and discarded at the next
    // GetCapturedStdout.
    testing::internal::CaptureStdout();
    std::optional<LCh_image> back = image_LCh__read_from_file(stream, 1, 1, true, 5, true);
    std::optional<LCh_image> original = image_LCh__open(image_path, 1, 1, true, 5, true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(back && original);
    const colour target = qtx_file__read_colour(qtx.string(), 1).value;
    // The batch colour (index 1) in LCh, against which the principal object's base values are
    // checked.
    const colour_coordinates LCh = colour__get_CIE_LCh_coordinate(target, 1, 1, 1, 5);
    EXPECT_NEAR(image_LCh__object_base_L(*back, principal), LCh[0], 0.01);
    EXPECT_NEAR(image_LCh__object_base_C(*back, principal), LCh[1], 0.01);
    EXPECT_NEAR(image_LCh__object_base_h(*back, principal), LCh[2], 0.001);
    EXPECT_NEAR(image_LCh__object_base_L(*back, hidden),
                image_LCh__object_base_L(*original, hidden), 0.001);
    // Without this gap the first three checks would pass even if the recolouring did nothing.
    EXPECT_GT(std::abs(image_LCh__object_base_L(*original, principal) - LCh[0]), 1.0f)
        << "the test colour must differ from the image's";
}

TEST_F(WriteColour, BackgroundsAreAppendedAsRecordsWithAnEmptyName) {
    IWriteColour* w = writer();
    ASSERT_NE(w, nullptr);
    bstr_holder env(bstr_from_utf8(environment.string()));
    struct row {
        const char* what;
        HRESULT (IWriteColour::*method)(BSTR);
        // std::function lets library getters and lambdas share one column.
        std::function<colour()> expected;
    };
    const row rows[] = {
        {"N5", &IWriteColour::AppendMunsellN5ColourToEnvironmentFile, background__default_N5},
        {"N7", &IWriteColour::AppendMunsellN7ColourToEnvironmentFile, background__default_N7},
        // Before the getters ran, black and white are undefined colours.
        {"black", &IWriteColour::AppendBlackColourToEnvironmentFile, [] { return colour{}; }},
        {"white", &IWriteColour::AppendWhiteColourToEnvironmentFile, [] { return colour{}; }},
        // Without a user background, the M&S background.
        {"user", &IWriteColour::AppendUserDefinedColourToEnvironmentFile,
         background__default_MandS},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file(environment, existing);
        // Calls the row's append through its member-function pointer.
        ASSERT_EQ((w->*r.method)(env.get()), S_OK);
        const std::string bytes = appended();
        const colour expected = r.expected();
        // Twelve bytes is the least a record can take: marker, kind and the empty name's count.
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(u32_at(bytes, 0), 5001u);
        EXPECT_EQ(u32_at(bytes, 4), static_cast<std::uint32_t>(expected.kind));
        // A background record ends with a zero name count and, unlike a QTX record, has no time
        // stamp after it, so the read-back end equals the appended size.
        EXPECT_EQ(u32_at(bytes, bytes.size() - 4), 0u) << "the empty name's count";
        std::size_t end = 0;
        const colour record = read_record(0, &end);
        EXPECT_EQ(end, bytes.size());
        EXPECT_FALSE(record.name);
        // For the undefined black and white rows only the kind word is checked, since
        // colour__equal on undefined colours proves nothing.
        if (expected.kind != colour_undefined) {
            EXPECT_TRUE(colour__equal(record, expected));
        }
    }

    // Once computed, black and white are what the getters made.
    auto* image = get<IImageSupport>(IID_IImageSupport);
    __RGB_coordinate* RGB = nullptr;
    // Fetching the black RGB computes the black background; the returned block comes from task
    // memory and is freed with CoTaskMemFree.
    ASSERT_EQ(image->GetBackgroundBlackRGB(1, 1, 0, 0, &RGB), S_OK);
    CoTaskMemFree(RGB);
    write_file(environment, existing);
    ASSERT_EQ(w->AppendBlackColourToEnvironmentFile(env.get()), S_OK);
    const colour black = read_record(0);
    EXPECT_EQ(black.kind, colour_CIE_xyY);
    // The third xyY coordinate, Y, is 0.001.
    EXPECT_NEAR(black.coordinates[2], 0.001f, 1e-6f);
}

TEST_F(WriteColour, UserBackgroundLosesTheCachedName) {
    auto* user = get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    ASSERT_NE(user, nullptr);
    // Stores the user background as XYZ 30, 32, 35; the same values must come back from the append
    // below.
    ASSERT_EQ(user->SetUserBackground_XYZ(30, 32, 35, 1, 1), S_OK);
    // A new object loads the user background from its cache file, named "user colour".
    object_->Release();
    object_ = nullptr;
    IWriteColour* w = writer();
    ASSERT_NE(w, nullptr);
    bstr_holder env(bstr_from_utf8(environment.string()));
    ASSERT_EQ(w->AppendUserDefinedColourToEnvironmentFile(env.get()), S_OK);
    const std::string bytes = appended();
    EXPECT_EQ(u32_at(bytes, 4), static_cast<std::uint32_t>(colour_CIE_XYZ));
    // The final zero word is the name count: the cached name is not written.
    EXPECT_EQ(u32_at(bytes, bytes.size() - 4), 0u);
    const colour record = read_record(0);
    EXPECT_FALSE(record.name);
    EXPECT_TRUE(colour__equal(record, colour__build(colour_CIE_XYZ, 1, 1, 30, 32, 35)));
}

TEST_F(WriteColour, FailedAppendsLeaveTheFileAsItWas) {
    IWriteColour* w = writer();
    ASSERT_NE(w, nullptr);
    std::uint16_t principal = 0, hidden = 0;
    const std::string image_path = write_image(principal, hidden);
    const fs::path home = quaspect_test::home();
    // A file with a batch but no standard section.
    write_file(home / "batches_only.qtx",
               qtx_section("[BATCH_DATA 1]", "BAT_", "Batch", 1700000000, 5));
    // Batch 1 announces 32 points for its 31 values: it gives no colour and keeps its index.
    std::string short_batch = qtx_section("[BATCH_DATA 1]", "BAT_", "Short", 1700000001, 5);
    // Replaces the 13 characters of "REFLPOINTS=31" so the header claims one more point than the R
    // line holds.
    short_batch.replace(short_batch.find("REFLPOINTS=31"), 13, "REFLPOINTS=32");
    write_file(home / "short_batch.qtx",
               qtx_section("[STANDARD_DATA 1]", "STD_", "Standard", 1700000000, 20) + short_batch +
                   qtx_section("[BATCH_DATA 2]", "BAT_", "Batch two", 1700000002, 5));
    // A file that exists but is not an LCh image, and a directory to stand where the environment
    // file should be.
    write_file(home / "not_an_image.lch", "not an image");
    fs::create_directories(home / "a_directory");

    struct row {
        const char* fault;
        std::string environment, image, qtx;
        ULONG index;
        bool image_only; // a fault only the recoloured-image append meets
    };
    const std::string env = environment.string();
    const std::string image = image_path;
    const row rows[] = {
        {"an index past the last batch", env, image, qtx.string(), 2, false},
        {"a missing QTX file", env, image, (home / "missing.qtx").string(), 0, false},
        {"a QTX file without a standard", env, image, (home / "batches_only.qtx").string(), 0,
         false},
        {"a batch that gives no colour", env, image, (home / "short_batch.qtx").string(), 1, false},
        {"an image that is no LCh image", env, (home / "not_an_image.lch").string(), qtx.string(),
         0, true},
        {"a missing image", env, (home / "missing.lch").string(), qtx.string(), 0, true},
        {"a missing environment file", (home / "missing.env").string(), image, qtx.string(), 0,
         false},
        {"a directory as environment file", (home / "a_directory").string(), image, qtx.string(), 0,
         false},
        {"a null environment file name", "", image, qtx.string(), 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        // An empty environment string in a row means passing a null BSTR.
        bstr_holder e(r.environment.empty() ? nullptr : bstr_from_utf8(r.environment));
        bstr_holder q(bstr_from_utf8(r.qtx));
        bstr_holder i(bstr_from_utf8(r.image));
        testing::internal::CaptureStdout();
        // The QTX append does not read the image, so for image-only faults it would succeed and
        // change the file.
        if (!r.image_only) {
            EXPECT_EQ(w->AppendColourFromQTXFileToEnvironmentFile(e.get(), q.get(), r.index),
                      DISP_E_EXCEPTION);
        }
        EXPECT_EQ(w->AppendRecolouredImageToEnvironmentFile(e.get(), i.get(), q.get(), r.index),
                  DISP_E_EXCEPTION);
        testing::internal::GetCapturedStdout();
        // The fixture's own environment file must keep only the prefix, even for rows that name
        // another path.
        EXPECT_EQ(read_file(environment), existing);
        EXPECT_FALSE(fs::exists(home / "missing.env")) << "never created";
    }
    bstr_holder missing(bstr_from_utf8((home / "missing.env").string()));
    // A background append to a missing file fails too and does not create it.
    EXPECT_EQ(w->AppendMunsellN5ColourToEnvironmentFile(missing.get()), DISP_E_EXCEPTION);
    EXPECT_FALSE(fs::exists(home / "missing.env"));

    // The failure is reported with IWriteColour's error information.
    IErrorInfo* info = nullptr;
    // GetErrorInfo takes the information left by the latest failure, the N5 append above.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    GUID source{};
    EXPECT_EQ(info->GetGUID(&source), S_OK);
    EXPECT_EQ(source, IID_IWriteColour);
    info->Release();
}

TEST_F(WriteColour, AppendBeyondTheFileSizeLimitIsTakenBack) {
    IWriteColour* w = writer();
    ASSERT_NE(w, nullptr);
    std::uint16_t principal = 0, hidden = 0;
    const std::string image_path = write_image(principal, hidden);
    bstr_holder env(bstr_from_utf8(environment.string()));
    bstr_holder file(bstr_from_utf8(qtx.string()));
    bstr_holder image(bstr_from_utf8(image_path));
    testing::internal::CaptureStdout();
    HRESULT colour_result = S_OK, image_result = S_OK, background_result = S_OK;
    {
        // Room for a few bytes only: every append runs into the limit part way.
        const file_size_limit limit(existing.size() + 10);
        colour_result = w->AppendColourFromQTXFileToEnvironmentFile(env.get(), file.get(), 0);
        image_result =
            w->AppendRecolouredImageToEnvironmentFile(env.get(), image.get(), file.get(), 0);
        background_result = w->AppendMunsellN7ColourToEnvironmentFile(env.get());
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(colour_result, DISP_E_EXCEPTION);
    EXPECT_EQ(image_result, DISP_E_EXCEPTION);
    EXPECT_EQ(background_result, DISP_E_EXCEPTION);
    // Each partly written append must have been cut back to the prefix.
    EXPECT_EQ(read_file(environment), existing);
    // Without the limit the same append works.
    EXPECT_EQ(w->AppendMunsellN7ColourToEnvironmentFile(env.get()), S_OK);
    EXPECT_GT(read_file(environment).size(), existing.size());
}

// Without a library of the test's own: the Framework reads the description written below.
using CalibrationData = InstalledComponent;

TEST_F(CalibrationData, TimeStampOfLastCalibrationIsTheFrameworks) {
    auto* calibration = get<ICalibrationData>(IID_ICalibrationData);
    ASSERT_NE(calibration, nullptr);
    // A null out pointer is rejected before the Framework is asked.
    EXPECT_EQ(calibration->GetTimeStampOfLastCalibration(1, 1, nullptr), E_POINTER);

    // A monitor description with its own calibration time, read by the Framework on first use.
    std::ifstream in(fs::path(RESOURCE_DIRECTORY) / "framework" / "monitor.txt");
    std::string description((std::istreambuf_iterator<char>(in)), {});
    const std::size_t at = description.find("CalibrationTime = ");
    ASSERT_NE(at, std::string::npos);
    // Everything from the old CalibrationTime line on is dropped and replaced by a known time.
    description = description.substr(0, at) + "CalibrationTime = 1234567\n";
    write_file(quaspect_test::home() / "CorvantixQUASPECT" / "Framework" / "monitor.txt",
               description);

    // Starting at 7 shows whether the call wrote the time at all.
    ULONG time = 7;
    ASSERT_EQ(calibration->GetTimeStampOfLastCalibration(1, 1, &time), S_OK);
    IMonitorCalibrationData* framework = nullptr;
    // The Framework class is created directly so its own answer can be compared with the
    // component's.
    ASSERT_EQ(CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMonitorCalibrationData, reinterpret_cast<void**>(&framework)),
              S_OK);
    LONG framework_time = 0;
    ASSERT_EQ(framework->TimeOfLastCalibration(1, 1, &framework_time), S_OK);
    framework->Release();
    EXPECT_EQ(framework_time, 1234567);
    EXPECT_EQ(time, static_cast<ULONG>(framework_time));
}

} // namespace
