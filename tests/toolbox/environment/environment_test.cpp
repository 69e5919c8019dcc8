/*
 * Tests sys_clr_env__start, which reads the installation directory from a registry value, needs a
 * registered locations module, and stocks Application, User and Shared directories under the home
 * from templates. SetUp builds the template tree and registry value before each test; start
 * captures what the environment prints and turns any exception into a runtime_error carrying that
 * text, so tests compare exact error reports. A second start must leave the tree unchanged, and a
 * legacy directory is moved in place of templates. Failures name their cause, and an interrupted
 * installation leaves nothing half done.
 */
#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "tests/support/test_home.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/error.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using quaspect_test::read_file;
using quaspect_test::write_file;

namespace {

// Every file under a directory with its content, for comparing whole trees.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Directories are recorded as "<dir>", so comparing two snapshots compares both structure and
    // file contents.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] =
            entry.is_regular_file() ? read_file(entry.path()) : std::string("<dir>");
    return files;
}

class Environment : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        home_ = quaspect_test::home();
        common_ = home_ / "installation";
        const fs::path templates = common_ / "Corvantix Quaspect XYZ to RGB";
        // Each template is a one-line text, so a read shows which template a file came from.
        write_file(templates / "Quaspect_WinUser" / "application.txt", "P template");
        write_file(templates / "Quaspect_Terminal" / "user.txt", "U template");
        const fs::path global = templates / "Quaspect_Global";
        write_file(global / "ColTools.res" / "curves.res" / "specify.crv", "curves");
        // The replacement weights table sits in the complete set; the start installs it into the
        // working set under two names.
        write_file(global / "ColTools.res" / "all_weights" / "ULTRALUME_3000_02C.WGT" / "table.txt",
                   "new ultralume");
        write_file(global / "ColTools.res" / "all_weights" / "D65_10.wgt" / "table.txt", "d65");
        write_file(global / "ColTools.res" / "all_illuminants" / "D65.ill" / "table.txt",
                   "d65 ill");
        write_file(global / "Substrates" / "paper.txt", "paper");
        // Without this value the start fails with the registry message tested below.
        ASSERT_EQ(registry::set_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix", "CommonDir",
                                      common_.string()),
                  S_OK);
        ASSERT_EQ(register_module(CORVANTIX_COMMONLOCATIONS_PATH), S_OK);
        // Not created here; the first start creates it.
        product_ = home_ / "Corvantix QUASPECT";
    }
    void TearDown() override {
        sys_clr_env__stop();
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Starts the environment with its messages kept from the test output; answers them.
    std::string start() {
        testing::internal::CaptureStdout();
        // Any exception is replaced by one whose text is the captured output, so the printed error
        // report becomes the failure's message.
        try {
            sys_clr_env__start();
        } catch (...) {
            const std::string output = testing::internal::GetCapturedStdout();
            throw std::runtime_error(output);
        }
        return testing::internal::GetCapturedStdout();
    }

    fs::path home_, common_, product_;
};

TEST_F(Environment, FirstStartStocksTheDirectoriesFromTheTemplatesAndASecondChangesNothing) {
    start();
    const fs::path P = product_ / "Application", U = product_ / "User", S = product_ / "Shared";
    EXPECT_EQ(read_file(P / "application.txt"), "P template");
    EXPECT_EQ(read_file(U / "user.txt"), "U template");
    EXPECT_EQ(read_file(S / "ColTools.res" / "curves.res" / "specify.crv"), "curves");
    EXPECT_EQ(read_file(S / "Substrates" / "paper.txt"), "paper");
    // Table directories of the complete sets are installed into the working sets.
    EXPECT_EQ(read_file(S / "ColTools.res" / "weights.res" / "D65_10.wgt" / "table.txt"), "d65");
    EXPECT_EQ(read_file(S / "ColTools.res" / "illum.res" / "D65.ill" / "table.txt"), "d65 ill");
    // The one-time Ultralume replacement: the old table kept aside, the new one installed.
    const fs::path weights = S / "ColTools.res" / "weights.res";
    EXPECT_EQ(read_file(weights / "ULTRALUME_3000_02C.T5_WGT" / "table.txt"), "new ultralume");
    EXPECT_EQ(read_file(weights / "ULTRALUME_3000_02C.WGT" / "table.txt"), "new ultralume");
    EXPECT_TRUE(fs::exists(weights / "Ultralume3000_weights_previously_updated.txt"));
    EXPECT_TRUE(fs::is_directory(P / "IM3.res"));
    // The shared location is answered with a trailing slash.
    EXPECT_EQ(sys_clr_env__location(location_shared), S.string() + "/");

    const auto first = snapshot(product_);
    sys_clr_env__stop();
    // The marker keeps the replacement from running again over the kept tables.
    write_file(weights / "ULTRALUME_3000_02C.T5_WGT" / "table.txt", "kept");
    // A template added after the first start must not reach the already stocked Application
    // directory.
    write_file(common_ / "Corvantix Quaspect XYZ to RGB" / "Quaspect_WinUser" / "late.txt", "x");
    start();
    auto second = snapshot(product_);
    EXPECT_EQ(second[(fs::path("Shared") / "ColTools.res" / "weights.res" /
                      "ULTRALUME_3000_02C.T5_WGT" / "table.txt")
                         .string()],
              "kept");
    // With the one deliberate change undone, the whole tree must equal the first snapshot, so
    // late.txt must not have been copied.
    second[(fs::path("Shared") / "ColTools.res" / "weights.res" / "ULTRALUME_3000_02C.T5_WGT" /
            "table.txt")
               .string()] = "new ultralume";
    EXPECT_EQ(second, first);
}

TEST_F(Environment, TheFormerProductsDirectoriesAreMovedOverAndRemoved) {
    const fs::path legacy = home_ / "Tanagrin";
    // One file in each of the three legacy directories, so each move is checked.
    write_file(legacy / "Application" / "IM3.res" / "image.lch", "old image");
    write_file(legacy / "User" / "settings.txt", "old settings");
    write_file(legacy / "Shared" / "ColTools.res" / "weights.res" / "A_2.wgt" / "t.txt", "a");
    start();
    EXPECT_EQ(read_file(product_ / "Application" / "IM3.res" / "image.lch"), "old image");
    EXPECT_EQ(read_file(product_ / "User" / "settings.txt"), "old settings");
    EXPECT_EQ(read_file(product_ / "Shared" / "ColTools.res" / "weights.res" / "A_2.wgt" / "t.txt"),
              "a");
    // Migrated directories take nothing from the templates.
    EXPECT_FALSE(fs::exists(product_ / "Application" / "application.txt"));
    EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(Environment, LocationsAnswerByNumberAndAreCreatedOnFirstUse) {
    start();
    // The start does not create this directory; the file request below does.
    const fs::path cabinet = product_ / "Shared" / "ColTools.res" / "cabinet_colours";
    EXPECT_FALSE(fs::exists(cabinet));
    EXPECT_EQ(sys_clr_env__file(location_background_cache, "N5.bin"),
              (cabinet / "N5.bin").string());
    EXPECT_TRUE(fs::is_directory(cabinet));
    // A raw number is accepted as well as the named location constants.
    EXPECT_EQ(sys_clr_env__directory(40), (product_ / "Application").string() + "/");
    // Without a file name the directory itself is answered, with a trailing slash.
    EXPECT_EQ(sys_clr_env__file(location_user, std::nullopt), (product_ / "User").string() + "/");
    // This location is answered without a trailing slash.
    EXPECT_EQ(sys_clr_env__location(location_monitor_descriptions),
              (product_ / "User" / "Devices" / "Monitor").string());
}

TEST_F(Environment, StartFailuresNameTheirCause) {
    ASSERT_EQ(registry::delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvantix"), S_OK);
    try {
        start();
        FAIL() << "start succeeded without CommonDir";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "\n***** ERROR: [Registry keys missing]: 'Unable to install files'.\n");
    }

    // The registry value is still missing, yet the locations message is reported, so the module
    // check comes before the registry check.
    ASSERT_EQ(unregister_module(CORVANTIX_COMMONLOCATIONS_PATH), S_OK);
    try {
        start();
        FAIL() << "start succeeded without the locations service";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "\n***** ERROR: [sys_clr_env__init]: 'failed to initialise "
                  "Corvantix_CommonLocations'.\n");
    }
}

TEST_F(Environment, MissingTemplatesFailTheInstallation) {
    // Removing the User template alone fails the whole installation.
    fs::remove_all(common_ / "Corvantix Quaspect XYZ to RGB" / "Quaspect_Terminal");
    try {
        start();
        FAIL() << "start succeeded without the user template";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "\n***** ERROR: [Files missing]: 'Unable to install files and continue'.\n");
    }
}

// The optional additions of the shared directory only warn when they fail: here the Ultralume
// marker cannot be created, its name being taken by a directory (refused even to root).
TEST_F(Environment, AFailingOptionalAdditionOnlyWarns) {
    const fs::path weights = product_ / "Shared" / "ColTools.res" / "weights.res";
    // A directory holding the marker's name makes creating the marker file fail.
    fs::create_directories(weights / "Ultralume3000_weights_previously_updated.txt");
    std::string output;
    ASSERT_NO_THROW(output = start());
    EXPECT_NE(output.find("optional installation step skipped"), std::string::npos) << output;
    // The required installation still completes after the warning.
    EXPECT_EQ(read_file(product_ / "User" / "user.txt"), "U template");
}

// A file-size limit makes every write past it fail (EFBIG), as a full disk would.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
        // test process.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        // The previous limit and handler are saved and restored by the destructor; copying is
        // deleted so the restore happens only once.
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit previous_{};
    void (*previous_signal_)(int) = SIG_DFL;
};

// A first start that runs out of space fails naming the file and leaves no half-stocked
// directory; the next start, with space again, stocks it completely. A file an older start left
// empty is installed again.
TEST_F(Environment, AnInstallationThatRunsOutOfSpaceFailsAndTheNextStartRepairsIt) {
    const fs::path template_curves = common_ / "Corvantix Quaspect XYZ to RGB" / "Quaspect_Global" /
                                     "ColTools.res" / "curves.res" / "specify.crv";
    // 64 KiB against a 16 KiB limit makes this file's copy fail partway.
    const std::string curves(64 * 1024, '7');
    write_file(template_curves, curves);
    const fs::path installed = product_ / "Shared" / "ColTools.res" / "curves.res" / "specify.crv";
    {
        const file_size_limit limit(16 * 1024);
        try {
            start();
            ADD_FAILURE() << "the installation reported success";
        } catch (const std::runtime_error& failure) {
            const std::string message = failure.what();
            EXPECT_NE(message.find("unable to install file"), std::string::npos) << message;
            EXPECT_NE(message.find("specify.crv"), std::string::npos) << message;
        }
    }
    // Neither a partial Shared directory nor any entry whose name contains ".installing" may
    // remain.
    EXPECT_FALSE(fs::exists(product_ / "Shared"));
    for (const auto& entry : fs::directory_iterator(product_))
        EXPECT_EQ(entry.path().filename().string().find(".installing"), std::string::npos)
            << entry.path();

    // The limit has been lifted when its scope ended, so this start must stock everything.
    ASSERT_NO_THROW(start());
    EXPECT_EQ(read_file(installed), curves);
    sys_clr_env__stop();

    // An empty copy, as earlier versions left them, is replaced from the template.
    std::filesystem::resize_file(installed, 0);
    ASSERT_NO_THROW(start());
    EXPECT_EQ(read_file(installed), curves);
}

} // namespace
