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
