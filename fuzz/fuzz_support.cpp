/*
 * Gives each harness one private QUASPECT_HOME per process, starts the colour library on top of
 * it, wraps the fuzz input in a memory stream and checks what image readers return. The image
 * check aborts on any reader result that breaks its contract.
 */
#include "fuzz/fuzz_support.h"

#include "platform/com_runtime.h"
#include "toolbox/base_colour/base_colour_generator.h"
#include "toolbox/colour/curve.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/synthetic/synthetic.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace {

// Empty until the first preparation; once it is set, later calls return at once.
std::filesystem::path home;

void remove_home() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace

void fuzz_support__prepare_home() {
    if (!home.empty())
        return;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quaspect_fuzz.XXXXXX").string();
    // mkdtemp creates the directory and replaces the XXXXXX in place, so pattern then holds the
    // real path.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    home = pattern;
    ::setenv("QUASPECT_HOME", pattern.c_str(), 1);
    // The directory is removed at normal exit, and errors from the removal are ignored.
    std::atexit(remove_home);
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

void fuzz_support__start_colour_library() {
    fuzz_support__prepare_home();
    // Any result but S_OK from registering the module aborts the run before the framework starts.
    if (register_module(FRAMEWORK_PATH) != S_OK)
        std::abort();
    framework__start();
    weights__start();
    fuzz_support__read_curve_specifications();
    synthetic__start();
    base_colour_generator__register_all();
}

void fuzz_support__read_curve_specifications() {
    curve__read_specifications(QUASPECT_RESOURCE_DIR
                               "/Corvantix Quaspect XYZ to RGB/Quaspect_Global/ColTools.res/"
                               "curves.res/specify.crv");
}

file_stream fuzz_support__stream(const std::uint8_t* data, std::size_t size) {
    return file__open_memory(std::span(data, size), "fuzz input");
}

int fuzz_support__check_image_reader(
    const std::uint8_t* data, std::size_t size,
    const std::function<bool(file_stream&, image_generic&)>& read) {
    image_generic image;
    bool accepted = false;
    try {
        file_stream stream = fuzz_support__stream(data, size);
        accepted = read(stream, image);
    } catch (const E_tanagrin_exception&) {
        return 0;
    }
    // A refusal must leave the image empty: any pixels or a width left behind after a false return
    // abort.
    if (!accepted) {
        if (!image.pixels.empty() || image.width != 0)
            std::abort();
        return 0;
    }
    if (!image_generic__is_consistent(image) || image.width == 0 || image.height == 0 ||
        image.source_width != image.width || image.source_height != image.height)
        std::abort();
    return 0;
}
