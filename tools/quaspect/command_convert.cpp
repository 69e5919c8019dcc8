// Image file commands: tell a file's image type, convert between image files and LCh images
// through the colour library's generic image, and reduce an image to 255 colours.

#include "toolbox/foundation/file.h"
#include "toolbox/image/formats/image_convert.h"
#include "toolbox/image/formats/image_generic_file.h"
#include "toolbox/image/formats/image_type.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_read.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/output_check.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// The convert subcommand's options; an empty type means the type comes from the destination's
// extension, and illuminant and observer, both 1 unless given, are copied unchanged into the
// image_convert_options.
struct convert_request {
    std::string source, destination, type;
    std::uint32_t illuminant = 1;
    std::uint32_t observer = 1;
};

// What the command line fills in; it outlives the parse, as the callbacks need.
struct image_file_arguments {
    std::string path;
    convert_request convert;
    std::string reduce_source, reduce_destination;
};
// One instance at namespace scope, which the subcommand lambdas name directly instead of
// capturing; they run only after add_image_file_commands has returned, so a local here would no
// longer exist.
image_file_arguments convert_arguments;

// Returns the extension as a JSON string, or the bare literal null when image__type_extension
// gives none, so detect's JSON always has an extension member.
std::string extension_json(std::uint32_t type) {
    const std::optional<std::string> extension = image__type_extension(type);
    return extension ? json__quote(*extension) : "null";
}

// Passes when file__exists reports the path; otherwise it prints one error line and the caller
// exits with 1.
bool check_readable(const std::string& path) {
    if (file__exists(path))
        return true;
    std::fprintf(stderr, "quaspect: %s cannot be read\n", path.c_str());
    return false;
}

// Reads the file's type with image__detect_type and prints it as text or JSON. The JSON has four
// members: the type number, the display name, the short name and the extension. Exit code 1 comes
// only from a failed path check.
int command__detect(const tool_options& options, const std::string& path) {
    if (!check_readable(path))
        return 1;
    const std::uint32_t type = image__detect_type(path);
    if (options.json)
        std::printf("%s\n",
                    json__object({{"type", std::to_string(type)},
                                  {"name", json__quote(image__type_display_name(type))},
                                  {"short_name", json__quote(image__type_name(type, false))},
                                  {"extension", extension_json(type)}})
                        .c_str());
    else
        std::printf("%s: type %u, %s\n", path.c_str(), type,
                    image__type_display_name(type).c_str());
    return 0;
}

// The destination type: --type as a keyword or a number, else the one whose extension the
// destination has. 0 when none fits.
std::uint32_t destination_type(const convert_request& request) {
    // An explicit --type always wins over the destination's extension.
    if (!request.type.empty()) {
        // from_chars must consume the whole text to count as a number: "12" gives 12, while "12x"
        // fails the at == end test and goes to the keyword lookup.
        std::uint32_t number = 0;
        const char* end = request.type.data() + request.type.size();
        if (auto [at, error] = std::from_chars(request.type.data(), end, number);
            error == std::errc{} && at == end)
            return number >= 1 && number <= image_type_last ? number : 0;
        return image__type_from_keyword(request.type);
    }
    // Types are tried in ascending order and the first family type whose extension the destination
    // has wins; a type that is not a family type is reached only through --type.
    for (std::uint32_t type = 1; type <= image_type_last; ++type)
        if (image__is_family_type(type) && image__has_type_extension(request.destination, type))
            return type;
    return 0;
}

// Checks run in a fixed order before any image work. An unknown type exits with 2, and an
// unreadable source exits with 1. A destination that is the source, or that lacks the type's
// extension, gives the usage exit. Only then is one of three conversion paths chosen, inside
// tool__with_library.
int command__convert(const tool_options& options, const convert_request& request) {
    const std::uint32_t type = destination_type(request);
    if (type == 0) {
        std::fprintf(stderr,
                     "quaspect: no image type %s; give --type with a keyword (GENERIC, LCH, BMP, "
                     "...) or a type number\n",
                     request.type.empty() ? ("for the extension of " + request.destination).c_str()
                                          : ("named " + request.type).c_str());
        return 2;
    }
    if (!check_readable(request.source))
        return 1;
    // A type without an extension skips the extension check; only the not-an-input check applies
    // to it.
    const std::optional<std::string> extension = image__type_extension(type);
    if (!output_check__not_an_input(request.destination, {request.source}) ||
        (extension && !output_check__extension(request.destination, {*extension},
                                               image__type_name(type, false))))
        return tool_exit_usage;
    return tool__with_library("the image could not be converted", [&] {
        image_convert_options convert;
        convert.illuminant = request.illuminant;
        convert.observer = request.observer;
        // The source type is detected here because only this block uses it, both to choose the
        // path and to report it.
        const std::uint32_t source_type = image__detect_type(request.source);
        bool done = false;
        // An LCh source is opened as an LCh_image with the options' illuminant and observer; its
        // other settings stay at their image_convert_options defaults. The image is then converted
        // to whatever type was asked, including LCh.
        if (source_type == image_type_LCh) {
            std::optional<LCh_image> image =
                image_LCh__open(request.source, convert.illuminant, convert.observer,
                                convert.marking, convert.render_mode, convert.skip_rgb_check);
            // A failed open leaves done false, so it ends in the same error message as a failed
            // conversion.
            done = image && image__convert_LCh_image(*image, request.destination, type, convert);
        } else if (type == image_type_LCh) {
            // Any other source going to LCh is opened as LCh with the destination path; success
            // means image__open_as_LCh returned a value.
            done =
                image__open_as_LCh(request.source, request.destination, true, convert).has_value();
        } else {
            // Any other pair of types goes through the generic file conversion.
            done = image__convert_file(request.source, request.destination, type, convert);
        }
        // Each failing path ends here with one message naming the target type and exit code 1.
        if (!done) {
            std::fprintf(stderr, "quaspect: %s could not be converted to %s\n",
                         request.source.c_str(), image__type_display_name(type).c_str());
            return 1;
        }
        if (options.json)
            std::printf("%s\n",
                        json__object({{"source", json__quote(request.source)},
                                      {"source_type", std::to_string(source_type)},
                                      {"destination", json__quote(request.destination)},
                                      {"type", std::to_string(type)},
                                      {"name", json__quote(image__type_display_name(type))}})
                            .c_str());
        else
            std::printf("%s (%s) -> %s (%s)\n", request.source.c_str(),
                        image__type_display_name(source_type).c_str(), request.destination.c_str(),
                        image__type_display_name(type).c_str());
        return 0;
    });
}

// The destination type is always image_type_generic_8, and the destination must carry its
// extension. The source is read into a generic image, reduced in place, written, and then its
// colours are counted.
int command__reduce(const tool_options& options, const std::string& source,
                    const std::string& destination) {
    if (!check_readable(source))
        return 1;
    if (!output_check__not_an_input(destination, {source}) ||
        !output_check__extension(destination, {image__type_extension(image_type_generic_8).value()},
                                 image__type_name(image_type_generic_8, false)))
        return tool_exit_usage;
    return tool__with_library("the image could not be reduced", [&] {
        image_generic image;
        // Empty convert options are used; a source that cannot be read gives exit code 1 before
        // any reduction.
        if (!convert_from(source, image, {})) {
            std::fprintf(stderr, "quaspect: %s could not be read as an image\n", source.c_str());
            return 1;
        }
        if (!image_generic__reduce_to_8_bit(image)) {
            std::fprintf(stderr, "quaspect: %s could not be reduced to 255 colours\n",
                         source.c_str());
            return 1;
        }
        // errno is cleared first, so a nonzero value after a failed write belongs to that write.
        // When errno stays 0, the message is printed without a cause.
        errno = 0;
        if (!image_generic__write(image, destination)) {
            const int cause = errno;
            std::fprintf(stderr, "quaspect: %s could not be written%s%s\n", destination.c_str(),
                         cause != 0 ? ": " : "", cause != 0 ? std::strerror(cause) : "");
            return 1;
        }
        // Counts the distinct pixel values after reduction, so it reports the colours actually
        // used: pixels 3, 3, 7 give 2.
        const std::set<std::uint8_t> used(image.pixels.begin(), image.pixels.end());
        if (options.json)
            std::printf("%s\n", json__object({{"source", json__quote(source)},
                                              {"destination", json__quote(destination)},
                                              {"width", std::to_string(image.width)},
                                              {"height", std::to_string(image.height)},
                                              {"colours", std::to_string(used.size())}})
                                    .c_str());
        else
            std::printf("%s: %u x %u pixels in %zu colours -> %s\n", source.c_str(), image.width,
                        image.height, used.size(), destination.c_str());
        return 0;
    });
}

} // namespace

// Each subcommand's callback only stores a closure in run, and the command executes when the
// caller invokes run after parsing. options and run are captured by reference, so both must
// outlive that call.
void add_image_file_commands(CLI::App& app, const tool_options& options,
                             std::function<int()>& run) {
    app.add_subcommand("detect", "The image type of a file, from its first bytes")
        ->callback([&] { run = [&] { return command__detect(options, convert_arguments.path); }; })
        ->add_option("FILE", convert_arguments.path, "Any file")
        ->required();

    // The options bind straight into the namespace-scope request, so parsing fills the object that
    // command__convert later reads.
    convert_request& request = convert_arguments.convert;
    auto* convert = app.add_subcommand(
        "convert", "Convert an image file (generic RGB, LCh) to another type or to an LCh image");
    convert->add_option("SOURCE", request.source, "The image to read")->required();
    convert->add_option("DESTINATION", request.destination, "The file to write")->required();
    // Left empty, the destination type is taken from the DESTINATION's extension in
    // destination_type.
    convert->add_option("--type", request.type,
                        "Destination type: a keyword (GENERIC, LCH, BMP, XYZ, RGB, ...) or a "
                        "number 1 .. 60 (default: from the destination's extension)");
    // capture_default_str makes the help show the default 1 for --illuminant and --observer.
    convert->add_option("--illuminant", request.illuminant, "Illuminant code (1 = D65)")
        ->capture_default_str();
    convert
        ->add_option("--observer", request.observer,
                     "Observer code (1 = CIE 1931 2 degrees, 2 = CIE 1964 10 degrees)")
        ->capture_default_str();
    convert->callback(
        [&] { run = [&] { return command__convert(options, convert_arguments.convert); }; });

    // reduce keeps its own two paths in convert_arguments, apart from convert's request.
    std::string& reduce_source = convert_arguments.reduce_source;
    std::string& reduce_destination = convert_arguments.reduce_destination;
    auto* reduce =
        app.add_subcommand("reduce", "Write an image as a generic RGB file of at most 255 colours");
    reduce->add_option("SOURCE", reduce_source, "A 24-bit image (generic RGB or LCh)")->required();
    reduce->add_option("DESTINATION", reduce_destination, "The generic RGB file to write")
        ->required();
    reduce->callback([&] {
        run = [&] {
            return command__reduce(options, convert_arguments.reduce_source,
                                   convert_arguments.reduce_destination);
        };
    });
}
