// quaspect: the command line through which people use the image-support component and its
// colour library.

#include "platform/registry.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/registration.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

int report_registration(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "quaspect: %s failed (%s); registry file: %s\n", what,
                     tool__result_text(hr).c_str(), registry::file_path().c_str());
        return 1;
    }
    std::printf("%s done; registry file: %s\n", what, registry::file_path().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"quaspect: recolour LCh images and answer colour questions for calibrated "
                 "monitors and printers"};
    app.require_subcommand(1);
    // Global options may also follow the command.
    app.fallthrough();

    std::string home;
    tool_options options;
    app.add_option("--home", home,
                   "Directory holding the registry and the user's data "
                   "(default: $QUASPECT_HOME, else ~/.local/share/quaspect)");
    app.add_flag("--json", options.json, "Print results as JSON");

    std::function<int()> run;
    bool needs_registration = true;

    app.add_subcommand("about", "Name, version, build and copyright of the component")
        ->callback([&] { run = [&] { return command__about(options); }; });
    app.add_subcommand("register", "Register this build's modules and resource directory")
        ->callback([&] {
            needs_registration = false;
            run = [] { return report_registration(tool__register_modules(), "registration"); };
        });
    app.add_subcommand("unregister", "Remove this build's modules from the registry")
        ->callback([&] {
            needs_registration = false;
            run = [] { return report_registration(tool__unregister_modules(), "unregistration"); };
        });

    colour_request request;
    auto add_colour_options = [&](CLI::App* command) {
        command->add_option("X", request.X, "CIE X (white Y = 100)")->required();
        command->add_option("Y", request.Y, "CIE Y")->required();
        command->add_option("Z", request.Z, "CIE Z")->required();
        command->add_option("--illuminant", request.illuminant, "Illuminant code (1 = D65)")
            ->capture_default_str();
        command
            ->add_option("--observer", request.observer,
                         "Observer code (1 = CIE 1931 2 degrees, 2 = CIE 1964 10 degrees)")
            ->capture_default_str();
        return command;
    };
    add_colour_options(app.add_subcommand("lab", "CIELab of an XYZ colour"))->callback([&] {
        run = [&] { return command__lab(options, request); };
    });
    add_colour_options(app.add_subcommand("lch", "CIE LCh of an XYZ colour (hue in radians)"))
        ->callback([&] { run = [&] { return command__lch(options, request); }; });
    add_colour_options(
        app.add_subcommand("curve", "Synthetic reflectance curve of an XYZ colour (values in %)"))
        ->callback([&] { run = [&] { return command__curve(options, request); }; });

    auto add_pair_options = [](CLI::App* command, std::uint32_t& illuminant,
                               std::uint32_t& observer) {
        command->add_option("--illuminant", illuminant, "Illuminant code (1 = D65)")
            ->capture_default_str();
        command
            ->add_option("--observer", observer,
                         "Observer code (1 = CIE 1931 2 degrees, 2 = CIE 1964 10 degrees)")
            ->capture_default_str();
    };

    difference_request difference;
    auto* diff = app.add_subcommand("diff", "Colour difference of a batch from a standard");
    diff->add_option("SX", difference.standard[0], "Standard X")->required();
    diff->add_option("SY", difference.standard[1], "Standard Y")->required();
    diff->add_option("SZ", difference.standard[2], "Standard Z")->required();
    diff->add_option("BX", difference.batch[0], "Batch X")->required();
    diff->add_option("BY", difference.batch[1], "Batch Y")->required();
    diff->add_option("BZ", difference.batch[2], "Batch Z")->required();
    diff->add_flag("--cmc", difference.cmc, "CMC(2:1) instead of CIELab");
    add_pair_options(diff, difference.illuminant, difference.observer);
    diff->callback([&] { run = [&] { return command__diff(options, difference); }; });

    tile_request tile;
    auto* tile_command = add_colour_options(
        app.add_subcommand("tile", "Device RGB of a colour, its gamut and text colour"));
    tile_command->add_flag("--printer", tile.printer, "For the printer instead of the monitor");
    tile_command->add_flag("--adapt", tile.adapt, "Adapt to the device white first");
    tile_command->add_flag("--mark", tile.mark, "Mark an out-of-gamut colour in black");
    tile_command->callback([&] {
        tile.colour = request;
        run = [&] { return command__tile(options, tile); };
    });

    background_request background;
    auto* background_command =
        app.add_subcommand("background", "Device RGB of a standard or the user background");
    background_command->add_option("WHICH", background.which, "ms, n5, n7, white, black or user")
        ->required()
        ->check(CLI::IsMember({"ms", "n5", "n7", "white", "black", "user"}));
    add_pair_options(background_command, background.illuminant, background.observer);
    background_command->add_flag("--adapt", background.adapt, "Adapt to the device white first");
    background_command->add_flag("--mark", background.mark, "Mark an out-of-gamut colour in black");
    background_command->callback(
        [&] { run = [&] { return command__background(options, background); }; });

    set_background_request user_background;
    auto* set_background = app.add_subcommand(
        "set-background", "Set the user background from an XYZ colour or a reflectance curve");
    set_background->add_option("X", user_background.colour.X, "CIE X");
    set_background->add_option("Y", user_background.colour.Y, "CIE Y");
    set_background->add_option("Z", user_background.colour.Z, "CIE Z");
    add_pair_options(set_background, user_background.colour.illuminant,
                     user_background.colour.observer);
    set_background->add_option("--curve", user_background.curve_file,
                               "Text file of \"wavelength percent\" lines on a regular grid");
    set_background->callback([&] {
        if (user_background.curve_file.empty() &&
            set_background->count("X") + set_background->count("Y") + set_background->count("Z") !=
                3)
            throw CLI::ValidationError("set-background", "needs X Y Z or --curve FILE");
        run = [&] { return command__set_background(options, user_background); };
    });

    colour_request calibration;
    auto* calibration_command =
        app.add_subcommand("calibration", "When the monitor was last calibrated");
    add_pair_options(calibration_command, calibration.illuminant, calibration.observer);
    calibration_command->callback(
        [&] { run = [&] { return command__calibration(options, calibration); }; });

    std::string image_path;
    app.add_subcommand("sample", "Write the sample LCh image (a draped cloth) to a file")
        ->callback([&] { run = [&] { return command__sample(options, image_path); }; })
        ->add_option("OUTPUT", image_path, "The .lch file to write")
        ->required();
    app.add_subcommand("info", "Size and objects of an LCh image")
        ->callback([&] { run = [&] { return command__info(options, image_path); }; })
        ->add_option("IMAGE", image_path, "An .lch file")
        ->required();

    render_request render;
    auto* render_command = app.add_subcommand(
        "render", "Recolour an LCh image's principal object and render it as a PNG");
    render_command->add_option("IMAGE", render.image, "An .lch file")->required();
    add_colour_options(render_command);
    render_command->add_option("--output", render.output, "The PNG to write")->required();
    render_command->add_flag("--printer", render.printer, "For the printer instead of the monitor");
    render_command->add_flag("--adapt", render.adapt, "Adapt to the device white");
    render_command->add_flag("--mark", render.mark, "Mark out-of-gamut pixels in black");
    render_command->callback([&] {
        render.colour = request;
        run = [&] { return command__render(options, render); };
    });

    add_colour_set_commands(app, options, run);
    add_image_file_commands(app, options, run);

    CLI11_PARSE(app, argc, argv);

    if (!home.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(home, ec);
        setenv("QUASPECT_HOME", std::filesystem::absolute(home).c_str(), 1);
    }
    if (needs_registration) {
        if (const HRESULT hr = tool__ensure_registered(); FAILED(hr))
            return report_registration(hr, "automatic registration");
    }
    return run();
}
