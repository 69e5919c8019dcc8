/*
 * Dispatches image conversions by type number through the generic image. convert_from detects a
 * file's type and calls that format's reader, and convert_to calls the writer chosen by the
 * destination type; both answer types without a case through not_yet_supported. The pipelines
 * chain these steps: image__open_as_LCh and image__convert_file read with convert_from,
 * image__convert_LCh_image draws an LCh image into a generic one before convert_to, and
 * image__convert turns a generic image into an LCh object by saving an LCh file and opening it
 * again. Each stage nests its own progress ranges.
 */
#include "toolbox/image/formats/image_convert.h"

#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"
#include "toolbox/foundation/progress.h"
#include "toolbox/image/formats/image_BMP.h"
#include "toolbox/image/formats/image_IRIS.h"
#include "toolbox/image/formats/image_LCh_generic.h"
#include "toolbox/image/formats/image_Mitsubishi.h"
#include "toolbox/image/formats/image_XYZ.h"
#include "toolbox/image/formats/image_generic_file.h"
#include "toolbox/image/formats/image_type.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Always returns false, so each dispatcher's default case can return its result directly. Type 21
// read through convert_from gets the shorter wording.
bool not_yet_supported(const char* function, std::uint32_t type, const std::string& text) {
    // Reading a "/*" file has its own wording.
    if (type == 21 && std::string_view(function) == "convert_from")
        warning__report(function, text + " Format not yet supported");
    else
        warning__report(function, text + " Image Format not yet supported");
    return false;
}

// Removes a temporary file when the scope ends, whichever way.
class temporary_file {
public:
    // Only records the path; nothing is created here, and the file is only removed later.
    explicit temporary_file(std::string path) : path_(std::move(path)) {}
    ~temporary_file() {
        // The error_code overload keeps the destructor from throwing, so a missing file or a
        // failed removal is silently ignored.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // Copying is deleted so two owners never remove one path; image__convert builds it in place
    // with optional::emplace instead.
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Asks file__unique_name for a name in the system temporary directory, falling back to /tmp when
// std::filesystem cannot report one; its result is passed on unchanged.
std::optional<std::string> temporary_name() {
    std::error_code ec;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
    if (ec)
        return file__unique_name("/tmp");
    return file__unique_name(directory.string());
}

} // namespace

bool convert_from(std::string_view file_name, image_generic& image,
                  const image_convert_options& options) {
    // The image is emptied first, so the default case also leaves it empty; the dispose after the
    // switch clears whatever a failing reader left half filled.
    image_generic__dispose(image);
    const std::uint32_t type = image__detect_type(file_name);
    const std::string text = image__conversion_text(type, false);
    progress_range progress("Converting From: " + text + " Image...", 1);
    bool read = false;
    // Several type numbers share one reader. Reading has a single BMP case, while writing accepts
    // five BMP variants.
    switch (type) {
    case image_type_LCh:
        read = image_LCh__build_image_generic(file_name, image, options);
        break;
    case image_type_XYZ:
    case image_type_XYZ_colour_reduced:
    case image_type_XYZ_full_colour:
        read = image_XYZ__build_image_generic(file_name, image, options);
        break;
    case image_type_generic_8:
    case image_type_generic_24:
    case image_type_generic:
        read = image_generic__read(file_name, image);
        break;
    case image_type_BMP:
        read = image_bmp__build_image_generic(file_name, image);
        break;
    case image_type_IRIS:
    case image_type_IRIS_bitmap:
    case image_type_IRIS_RLE:
        read = image_Iris_RGB__build_image_generic(file_name, image);
        break;
    case image_type_S3600_30:
        read = image_Mitsu_S3600_30__build_image_generic(file_name, image);
        break;
    default:
        // Returns before progress.step, so an unsupported type never completes its range.
        return not_yet_supported("convert_from", type, text);
    }
    progress.step();
    if (!read)
        image_generic__dispose(image);
    return read;
}

bool convert_to(const image_generic& image, std::string_view file_name, std::uint32_t type,
                const image_convert_options& options) {
    const std::string text = image__conversion_text(type, true);
    progress_range progress("Converting To: " + text + " Image...", 1);
    bool written = false;
    switch (type) {
    case image_type_LCh: {
        // The LCh writer goes through image__convert with keep_file true, so the file stays under
        // file_name, and an empty name is refused there with a warning. The built object is only
        // needed for its file and is closed at once.
        std::optional<LCh_image> LCh = image__convert(image, file_name, true, options);
        written = LCh.has_value();
        if (LCh)
            image_LCh__close(*LCh);
        break;
    }
    case image_type_XYZ:
    case image_type_XYZ_colour_reduced:
    case image_type_XYZ_full_colour:
        // Besides the destination and the exact XYZ type, the XYZ writer gets the source's file
        // name (empty when it has none) and its source format.
        written = image_XYZ__build_from_image_generic(
            image, image.file_name.value_or(""), file_name, image.source_format, type, options);
        break;
    case image_type_generic_8:
    case image_type_generic_24:
    case image_type_generic:
        written = image_generic__write(image, file_name);
        break;
    case image_type_BMP:
    case image_type_BMP_1:
    case image_type_BMP_4:
    case image_type_BMP_8:
    case image_type_BMP_24:
        // Only the BMP writer receives the type, which lets it choose among the bit-depth
        // variants.
        written = image_bmp__build_from_image_generic(image, file_name, type);
        break;
    case image_type_IRIS:
    case image_type_IRIS_bitmap:
    case image_type_IRIS_RLE:
        written = image_Iris_RGB__build_from_image_generic(image, file_name);
        break;
    case image_type_S3600_30:
        written = image_Mitsu_S3600_30__build_from_image_generic(image, file_name);
        break;
    default:
        return not_yet_supported("convert_to", type, text);
    }
    progress.step();
    return written;
}

std::optional<LCh_image> image__convert(const image_generic& image,
                                        std::optional<std::string_view> destination, bool keep_file,
                                        const image_convert_options& options) {
    // An empty destination string counts as no name, the same as no destination at all.
    const bool named = destination.has_value() && !destination->empty();
    if (!named && keep_file) {
        warning__report("image__convert", "LCh file requested but no name gaven");
        return std::nullopt;
    }
    // Declared before the progress ranges, so on every return it is destroyed last. The temporary
    // file is then removed after the ranges close and after the reopen.
    std::optional<temporary_file> temporary;
    std::string path;
    // With keep_file the LCh file is written straight to the destination. Otherwise a unique
    // temporary name is used, even when a destination was given.
    if (keep_file) {
        path = std::string(*destination);
    } else {
        const std::optional<std::string> name = temporary_name();
        if (!name) {
            warning__report("image__convert", "No temporary file can be made");
            return std::nullopt;
        }
        temporary.emplace(*name);
        path = *name;
    }
    progress_range outer(
        keep_file ? "Writing Destination Image..." : "Converting Destination Image...", 1);
    // Two steps: one after saving, one after reopening.
    progress_range building("Building LCh...", 2);
    std::optional<LCh_image> built = image_LCh__build_from_image_generic(image, options);
    // A failed build returns before any step; a temporary file, if any, is still removed by its
    // owner.
    if (!built)
        return std::nullopt;
    bool saved = false;
    {
        progress_range completing("Completing Image...", 1);
        // Round-tripping through the file makes the returned object whatever image_LCh__open
        // builds with the caller's illuminant, observer, marking and render options.
        saved = image_LCh__save(*built, path, true);
    }
    building.step();
    if (!saved)
        return std::nullopt;
    std::optional<LCh_image> opened;
    {
        progress_range opening("Opening LCh...", 1);
        opened = image_LCh__open(path, options.illuminant, options.observer, options.marking,
                                 options.render_mode, options.skip_rgb_check);
    }
    building.step();
    // Only an image backed by a temporary file is renamed. With a destination it takes that name;
    // without one it keeps no name. A kept file already carries its own path.
    if (opened && temporary) {
        if (named)
            opened->file_name = std::string(*destination);
        else
            opened->file_name.reset();
    }
    return opened;
}

std::optional<LCh_image> image__open_as_LCh(std::string_view source,
                                            std::optional<std::string_view> destination, bool write,
                                            const image_convert_options& options) {
    // An LCh source bypasses the generic image entirely.
    if (image__detect_type(source) == image_type_LCh) {
        std::optional<LCh_image> image =
            image_LCh__open(source, options.illuminant, options.observer, options.marking,
                            options.render_mode, options.skip_rgb_check);
        // A copy is saved only when write is set and a non-empty destination exists. If that save
        // fails, the opened image is closed before returning none.
        if (image && write && destination && !destination->empty() &&
            !image_LCh__save(*image, *destination, false)) {
            image_LCh__close(*image);
            return std::nullopt;
        }
        return image;
    }
    progress_range progress("Converting Image...", 2);
    image_generic generic;
    {
        progress_range reading("Reading Source Image...", 1);
        if (!convert_from(source, generic, options))
            return std::nullopt;
    }
    progress.step();
    // write becomes keep_file, so write without a destination name fails with image__convert's
    // warning.
    std::optional<LCh_image> image = image__convert(generic, destination, write, options);
    // The generic image is freed right after the conversion, whether it succeeded or not.
    image_generic__dispose(generic);
    progress.step();
    return image;
}

bool image__convert_LCh_image(LCh_image& image, std::string_view destination, std::uint32_t type,
                              const image_convert_options& options) {
    // An LCh destination needs no generic image: an empty destination saves in place, any other
    // name saves a copy there.
    if (type == image_type_LCh)
        return destination.empty() ? image_LCh__save_in_place(image)
                                   : image_LCh__save_to(image, destination);
    progress_range progress("Converting Image...", 2);
    image_generic generic;
    {
        progress_range reading("Reading Source Image...", 1);
        // Draws the LCh image into the generic image using the options, including its background
        // values.
        if (!image_LCh__to_image_generic(image, generic, options))
            return false;
    }
    progress.step();
    bool written = false;
    {
        progress_range writing("Writing Destination Image...", 1);
        written = convert_to(generic, destination, type, options);
    }
    progress.step();
    return written;
}

// Needs no explicit dispose; the generic image is freed when it leaves scope on either return.
bool image__convert_file(std::string_view source, std::string_view destination, std::uint32_t type,
                         const image_convert_options& options) {
    image_generic generic;
    {
        progress_range reading("Reading Source Image...", 1);
        if (!convert_from(source, generic, options))
            return false;
    }
    // Opened only after the reading range has closed, so the two ranges are siblings rather than
    // nested.
    progress_range writing("Writing Destination Image...", 1);
    return convert_to(generic, destination, type, options);
}
