#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Gives every test its own QUASPECT_HOME (and so its own registry and data directories),
// so that no test sees what another left behind.
class FreshHome : public testing::EmptyTestEventListener {
    std::filesystem::path current_;

    void OnTestStart(const testing::TestInfo&) override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quaspect-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a test home directory");
        current_ = pattern;
        setenv("QUASPECT_HOME", current_.c_str(), 1);
        unsetenv("QUASPECT_REGISTRY");
    }

    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ignored;
        std::filesystem::remove_all(current_, ignored);
        current_.clear();
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHome);
    return RUN_ALL_TESTS();
}
