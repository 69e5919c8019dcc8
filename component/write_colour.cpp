// IWriteColour: colours from QTX files, recoloured images and the background colours appended to
// the caller's environment files. An append either lands whole or leaves the file as it was.

#include "component/image_support.h"
#include "component/method_frame.h"
#include "platform/bstr.h"
#include "toolbox/colour/colour_file.h"
#include "toolbox/files/qtx_file.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/safe_write.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_write.h"

#include <functional>
#include <optional>
#include <string>

namespace {

// The pair, device arguments and link rule of the recolouring for an environment file.
constexpr std::uint32_t environment_illuminant = 1;
constexpr std::uint32_t environment_observer = 1;
constexpr bool environment_adaptation_switch = true;
constexpr std::uint32_t environment_render_mode = 5;

// Writes at the end of an existing environment file under its lock. Any failure (a write error,
// a full disk, a file-size limit) truncates the file back to its old size and raises.
void append_to_environment_file(BSTR environment_filename,
                                const std::function<bool(file_stream&)>& write) {
    const std::string path = bstr_to_utf8(environment_filename);
    file_append append(path, "file__open");
    if (!write(append.stream()) || !append.commit())
        error__report_detail("file__write", "unable to append to file", path);
}

// The record and its time stamp, twice.
bool write_timed_colour(file_stream& stream, const timed_colour& chosen) {
    for (int copy = 0; copy < 2; ++copy)
        if (!colour__write_named(stream, chosen.value) || !file__write_u32(stream, chosen.time))
            return false;
    return true;
}

} // namespace

HRESULT CQUASPECT_image_support::AppendColourFromQTXFileToEnvironmentFile(BSTR environment_filename,
                                                                          BSTR qtx_filename,
                                                                          ULONG colour_index) {
    return component__run_method(
        IID_IWriteColour, [this] { lazy_initialise(); },
        [&] {
            const timed_colour chosen =
                qtx_file__read_colour(bstr_to_utf8(qtx_filename), colour_index);
            append_to_environment_file(environment_filename, [&](file_stream& stream) {
                return write_timed_colour(stream, chosen);
            });
            return S_OK;
        },
        [] {});
}

HRESULT CQUASPECT_image_support::AppendRecolouredImageToEnvironmentFile(BSTR environment_filename,
                                                                        BSTR image_filename,
                                                                        BSTR qtx_filename,
                                                                        ULONG colour_index) {
    return component__run_method(
        IID_IWriteColour, [this] { lazy_initialise(); },
        [&] {
            const timed_colour chosen =
                qtx_file__read_colour(bstr_to_utf8(qtx_filename), colour_index);
            const std::string image_path = bstr_to_utf8(image_filename);
            std::optional<LCh_image> image =
                image_LCh__open(image_path, environment_illuminant, environment_observer,
                                environment_adaptation_switch, environment_render_mode, true);
            if (!image)
                error__report_detail("image_LCh__open", "not an LCh image", image_path);
            if (image->objects.empty())
                error__report_detail("image_LCh__open", "image without objects", image_path);
            image_LCh__recolour_to_colour(
                *image, image_LCh__principal_object(*image), chosen.value, environment_illuminant,
                environment_observer, environment_adaptation_switch, environment_render_mode, true);
            // The file is touched only once the image work has succeeded.
            append_to_environment_file(environment_filename, [&](file_stream& stream) {
                return image_LCh__write(stream, *image);
            });
            image_LCh__close(*image);
            return S_OK;
        },
        [] {});
}

HRESULT CQUASPECT_image_support::append_background(BSTR environment_filename,
                                                   colour CQUASPECT_image_support::*background) {
    return component__run_method(
        IID_IWriteColour, [this] { lazy_initialise(); },
        [&] {
            const colour& chosen =
                background == &CQUASPECT_image_support::user_background_ && !has_user_background_
                    ? MandS_background_
                    : this->*background;
            // Written as a named record with an empty name, whatever name the colour carries.
            colour unnamed = chosen;
            unnamed.name.reset();
            append_to_environment_file(environment_filename, [&](file_stream& stream) {
                return colour__write_named(stream, unnamed);
            });
            return S_OK;
        },
        [] {});
}

HRESULT
CQUASPECT_image_support::AppendMunsellN5ColourToEnvironmentFile(BSTR environment_filename) {
    return append_background(environment_filename, &CQUASPECT_image_support::N5_background_);
}

HRESULT
CQUASPECT_image_support::AppendMunsellN7ColourToEnvironmentFile(BSTR environment_filename) {
    return append_background(environment_filename, &CQUASPECT_image_support::N7_background_);
}

HRESULT CQUASPECT_image_support::AppendBlackColourToEnvironmentFile(BSTR environment_filename) {
    return append_background(environment_filename, &CQUASPECT_image_support::black_background_);
}

HRESULT CQUASPECT_image_support::AppendWhiteColourToEnvironmentFile(BSTR environment_filename) {
    return append_background(environment_filename, &CQUASPECT_image_support::white_background_);
}

HRESULT
CQUASPECT_image_support::AppendUserDefinedColourToEnvironmentFile(BSTR environment_filename) {
    return append_background(environment_filename, &CQUASPECT_image_support::user_background_);
}
