// Photo import: a PNG or JPEG photograph becomes an LCh image whose regions of similar colour
// are objects, ready to be recoloured by render.

#include "samples/sample_photo.h"
#include "toolbox/colour/weights.h"
#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_LCh_generic.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_regions.h"
#include "toolbox/image/image_LCh_separate.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/output_check.h"
#include "tools/quaspect/photo_file.h"
#include "tools/quaspect/png_file.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Defaults: a tolerance of 10, separation by region, min_pixels 0 for the automatic size, and
// illuminant and observer code 1.
struct import_request {
    std::string photo, output;
    // A CIELab Delta E; command__import accepts only finite values of 0 or more.
    float tolerance = 10.0f;
    // "region": connected regions of similar colour; "colour": clusters of similar colour.
    std::string by = "region";
    // Regions smaller than this join a neighbour; 0: a small share of the image.
    std::uint32_t min_pixels = 0;
    // The illuminant and observer codes also pick the reference white used to convert the photo's
    // colours.
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
};
// What the command line fills in; it outlives the parse, as the callbacks need.
import_request import_arguments;
// The output path of sample-photo, kept at file scope for the same reason as import_arguments.
std::string sample_photo_path;

// Needs no library session: the photo is made in memory and written as a PNG, and the exit status
// is 1 only if the write fails.
int command__sample_photo(const tool_options& options, const std::string& path) {
    if (!output_check__extension(path, {"png"}, "PNG"))
        return tool_exit_usage;
    const sample_photo photo = sample_photo__make();
    std::string error;
    if (!png_file__write_rgba(path, photo.width, photo.height, photo.rgba, error)) {
        std::fprintf(stderr, "quaspect: %s\n", error.c_str());
        return 1;
    }
    if (options.json)
        std::printf("%s\n", json__object({{"output", json__quote(path)},
                                          {"width", std::to_string(photo.width)},
                                          {"height", std::to_string(photo.height)}})
                                .c_str());
    else
        std::printf("sample photo %s: %u x %u pixels\n", path.c_str(), photo.width, photo.height);
    return 0;
}

// Render recolours the last displayed object: that becomes the largest one, the main subject of
// most photographs, instead of whichever cluster the separation happened to find first.
std::uint16_t make_largest_principal(LCh_image& image) {
    // The end iterator stands for "none found yet"; hidden objects are skipped, and on equal pixel
    // counts the first one stays because the comparison is strict.
    auto largest = image.objects.end();
    for (auto it = image.objects.begin(); it != image.objects.end(); ++it)
        if (it->displayed && (largest == image.objects.end() ||
                              it->statistics.pixel_count > largest->statistics.pixel_count))
            largest = it;
    // With no displayed object, 0 is returned and the order is left as it is.
    if (largest == image.objects.end())
        return 0;
    // Moves the largest object to the back and keeps the others in their order: A B C D with B
    // largest becomes A C D B.
    std::rotate(largest, largest + 1, image.objects.end());
    return image.objects.back().object_id;
}

int command__import(const tool_options& options, const import_request& request) {
    // Written as a negation so that NaN fails the test too; a bad tolerance gives exit status 2.
    if (!(std::isfinite(request.tolerance) && request.tolerance >= 0.0f)) {
        std::fprintf(stderr, "quaspect: the tolerance must be a colour difference of 0 or more\n");
        return 2;
    }
    // Checked before the output name, so a missing photo is reported first.
    if (!file__exists(request.photo)) {
        std::fprintf(stderr, "quaspect: %s cannot be read\n", request.photo.c_str());
        return 1;
    }
    if (!output_check__not_an_input(request.output, {request.photo}) ||
        !output_check__extension(request.output, {"lch"}, "LCh image"))
        return tool_exit_usage;
    return tool__with_library("the photo could not be imported", [&] {
        photo_image photo;
        std::string error;
        if (!photo_file__read(request.photo, photo, error)) {
            std::fprintf(stderr, "quaspect: %s: %s\n", request.photo.c_str(), error.c_str());
            return 1;
        }
        for (const std::string& warning : photo.warnings)
            std::fprintf(stderr, "quaspect: warning: %s: %s\n", request.photo.c_str(),
                         warning.c_str());
        // Counted now because photo.opaque is moved into source.included below; a zero entry marks
        // a transparent pixel.
        const std::size_t transparent =
            static_cast<std::size_t>(std::ranges::count(photo.opaque, std::uint8_t{0}));
        image_convert_options convert;
        convert.illuminant = request.illuminant;
        convert.observer = request.observer;
        image_LCh_generic_source source;
        // The photo's colours are converted to LCh against the reference white of the requested
        // illuminant and observer.
        source.LCh_of = photo_file__LCh_of(
            photo, weights__get_reference_white(request.illuminant, request.observer));
        source.display_of = photo_file__display_of(photo);
        source.included = std::move(photo.opaque);
        std::optional<LCh_image> image =
            image_LCh__build_from_image_generic(photo.generic, convert, source);
        // An image with no objects counts as a failed conversion.
        if (!image || image->objects.empty()) {
            std::fprintf(stderr, "quaspect: %s could not be converted to an LCh image\n",
                         request.photo.c_str());
            return 1;
        }
        // The pixels live on in the LCh image; the separation needs the memory more.
        photo.generic.pixels = std::vector<std::uint8_t>();
        source.included = std::vector<std::uint8_t>();
        // Taken from the first object before the separation runs.
        const std::uint32_t colours = image->objects.front().statistics.colour_count;
        // A --min-pixels of 0 can only be the default, as the option's range starts at 1; the size
        // is then derived from the first object's pixel count.
        const std::uint32_t min_pixels = request.min_pixels > 0
                                             ? request.min_pixels
                                             : image_LCh__default_min_region_pixels(
                                                   image->objects.front().statistics.pixel_count);
        // --by is limited to "region" and "colour", so any value other than "region" separates by
        // colour.
        const std::vector<std::uint16_t> objects =
            request.by == "region"
                ? image_LCh__separate_image_by_region(*image, request.tolerance, min_pixels,
                                                      request.illuminant, request.observer, 5)
                : image_LCh__separate_image_by_colour(*image, request.tolerance, request.illuminant,
                                                      request.observer, false, 5);
        if (objects.empty()) {
            std::fprintf(stderr, "quaspect: %s could not be separated by %s\n",
                         request.photo.c_str(), request.by.c_str());
            return 1;
        }
        // Done after the separation, so the file is saved with the largest displayed object last.
        const std::uint16_t principal = make_largest_principal(*image);
        const std::uint32_t principal_pixels = image->objects.back().statistics.pixel_count;
        if (!image_LCh__save_to(*image, request.output)) {
            std::fprintf(stderr, "quaspect: %s could not be written\n", request.output.c_str());
            return 1;
        }
        // Width and height are still readable, since only the pixel buffer was released.
        if (options.json)
            std::printf("%s\n",
                        json__object({{"photo", json__quote(request.photo)},
                                      {"output", json__quote(request.output)},
                                      {"width", std::to_string(photo.generic.width)},
                                      {"height", std::to_string(photo.generic.height)},
                                      {"transparent_pixels", std::to_string(transparent)},
                                      {"colours", std::to_string(colours)},
                                      {"objects", std::to_string(objects.size())},
                                      {"principal", std::to_string(principal)},
                                      {"principal_pixels", std::to_string(principal_pixels)}})
                            .c_str());
        else
            std::printf("%s: %u x %u pixels, %u colours -> %s: %zu objects (delta E %g), "
                        "principal object %u of %u pixels\n",
                        request.photo.c_str(), photo.generic.width, photo.generic.height, colours,
                        request.output.c_str(), objects.size(),
                        static_cast<double>(request.tolerance), principal, principal_pixels);
        return 0;
    });
}

} // namespace

// The options are bound to the file-scope import_arguments, which outlives the parse; the callback
// only stores the command in run.
void add_import_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    auto* command = app.add_subcommand(
        "import", "Import a PNG or JPEG photo as an LCh image separated into objects: connected "
                  "regions of similar colour, or clusters of similar colour");
    command
        ->add_option("PHOTO", import_arguments.photo,
                     "The .png or .jpg photo (its embedded colour profile, else sRGB)")
        ->required();
    command->add_option("OUTPUT", import_arguments.output, "The .lch file to write")->required();
    command
        ->add_option("--tolerance", import_arguments.tolerance,
                     "CIELab Delta E within which colours join one object")
        ->capture_default_str();
    command
        ->add_option("--by", import_arguments.by,
                     "Objects are connected regions of similar colour (region) or clusters of "
                     "similar colour wherever they lie (colour)")
        ->check(CLI::IsMember({"region", "colour"}))
        ->capture_default_str();
    // The range starts at 1, so leaving the option out is the only way to get the automatic size.
    command
        ->add_option("--min-pixels", import_arguments.min_pixels,
                     "Regions smaller than this join the touching region closest in colour "
                     "(default: a five-hundredth of the photo)")
        ->check(CLI::Range(1u, 0xFFFFFFFFu));
    command->add_option("--illuminant", import_arguments.illuminant, "Illuminant code (1 = D65)")
        ->capture_default_str();
    command
        ->add_option("--observer", import_arguments.observer,
                     "Observer code (1 = CIE 1931 2 degrees, 2 = CIE 1964 10 degrees)")
        ->capture_default_str();
    // run captures by reference; import_arguments is at file scope, but options must outlive run.
    command->callback([&] { run = [&] { return command__import(options, import_arguments); }; });

    app.add_subcommand("sample-photo",
                       "Write a photo-like PNG (a cushion before a wall) to try the import on")
        ->callback([&] { run = [&] { return command__sample_photo(options, sample_photo_path); }; })
        ->add_option("OUTPUT", sample_photo_path, "The .png file to write")
        ->required();
}
