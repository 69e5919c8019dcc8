/*
 * Turns an XYZ colour into a synthetic reflectance curve, can draw it into an .svg or .png file,
 * and prints the curve as a wavelength table or JSON. command__curve refuses a non-finite X, Y or
 * Z before using the library. It then makes the curve inside tool__with_library, writes the plot
 * first, and prints only when the plot succeeded. start_of reads synthetic__last_database_choice,
 * so printing is done after the curve was made.
 */
#include "toolbox/environment/framework_client.h"
#include "toolbox/synthetic/primaries_database.h"
#include "toolbox/synthetic/synthetic.h"
#include "toolbox/synthetic/synthetic_settings.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/library_session.h"
#include "tools/quaspect/plot.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the curve started from: the database curve "Using Database" adjusted ("flat" for a
// neutral grey of the target's Y, which the generic primaries also start from).
std::string start_of(const spectral_curve& curve) {
    // The database name is reported only for a curve whose source_number is
    // synthetic_using_database and only when a choice is recorded; any other case reports "flat".
    const std::optional<synthetic_database_choice> choice = synthetic__last_database_choice();
    if (curve.source_number == synthetic_using_database && choice)
        return synthetic__database_choice_name(*choice);
    return "flat";
}

void print_curve(const tool_options& options, const spectral_curve& curve,
                 const std::string& method, const std::string& plot) {
    const std::string start = start_of(curve);
    // The limits are reported, not enforced: a curve outside them is still printed.
    const bool within_limits = colour__curve_within_limits(curve);
    if (options.json) {
        std::vector<std::string> values;
        // The values keep curve.data's order, so index i stands for first + i * step nm.
        for (float value : curve.data)
            values.push_back(json__number(value));
        std::vector<std::pair<std::string, std::string>> members = {
            {"first", std::to_string(curve.first_wavelength)},
            {"step", std::to_string(curve.wavelength_step_size)},
            {"values", json__array(values)},
            {"method", json__quote(method)},
            {"start", json__quote(start)},
            {"within_limits", within_limits ? "true" : "false"}};
        // The plot member appears only when a plot path was given.
        if (!plot.empty())
            members.emplace_back("plot", json__quote(plot));
        std::printf("%s\n", json__object(members).c_str());
        return;
    }
    std::printf("%s: %d points from %d nm every %d nm (reflectance in %%)\n", method.c_str(),
                curve.points(), curve.first_wavelength, curve.wavelength_step_size);
    std::printf("started from %s; %s the reflectance limits %g .. %g %%\n", start.c_str(),
                within_limits ? "within" : "outside",
                static_cast<double>(colour__reflectance_lower_limit()),
                static_cast<double>(colour__reflectance_upper_limit()));
    // Point i lies at first + i * step: with first 380 and step 10, point 3 is at 410 nm.
    for (std::int32_t i = 0; i < curve.points(); ++i)
        std::printf("%4d nm  %9.3f\n", curve.first_wavelength + i * curve.wavelength_step_size,
                    static_cast<double>(curve.data[static_cast<std::size_t>(i)]));
    if (!plot.empty())
        std::printf("plot written to %s\n", plot.c_str());
}

// The curve drawn in the colour's own sRGB, named by its XYZ.
bool plot_curve_of(const colour_request& request, const spectral_curve& curve,
                   const std::string& method, const std::string& path) {
    // The line is coloured by converting the request's XYZ to sRGB against the reference white of
    // its illuminant and observer.
    const std::array<float, 3> XYZ{request.X, request.Y, request.Z};
    const plot_curve line = plot__curve_on_grid(
        plot__synthetic_curve_name(XYZ), curve.first_wavelength, curve.wavelength_step_size,
        curve.data,
        plot__srgb_from_XYZ(XYZ, framework__reference_white(request.illuminant, request.observer)));
    std::string error;
    // On failure plot__write fills error, and that text is printed.
    if (!plot__write(path, plot__synthetic_title(XYZ, method), {line}, error)) {
        std::fprintf(stderr, "quaspect: the plot was not written: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int command__curve(const tool_options& options, const colour_request& request,
                   const std::string& plot) {
    // NaN or an infinity is refused with exit code 1 before any library work.
    if (!std::isfinite(request.X) || !std::isfinite(request.Y) || !std::isfinite(request.Z)) {
        std::fprintf(stderr, "quaspect: X, Y and Z must be finite numbers\n");
        return 1;
    }
    return tool__with_library("no curve for this colour", [&] {
        const spectral_curve curve = synthetic__reflectance_from_XYZ(
            {request.X, request.Y, request.Z}, request.illuminant, request.observer);
        // The curve records the method that made it; with no primaries database "Using
        // Database" makes its curves from the generic primaries.
        const std::string method = synthetic__method_name(curve.source_number);
        // The plot is written before printing; if it fails, the command returns tool_exit_failure
        // and prints no curve.
        if (!plot.empty() && !plot_curve_of(request, curve, method, plot))
            return tool_exit_failure;
        print_curve(options, curve, method, plot);
        return tool_exit_success;
    });
}

void add_curve_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    // The closures hold shared copies of the request and the plot path, which keeps both alive
    // until run is called; an empty path means no plot.
    auto request = std::make_shared<colour_request>();
    auto plot = std::make_shared<std::string>();
    auto* curve = cli__add_colour_arguments(
        app.add_subcommand("curve", "Synthetic reflectance curve of an XYZ colour (values in %)"),
        *request);
    curve
        ->add_option("--plot", *plot,
                     "Also draw the curve into this .svg or .png file, in the colour's own sRGB")
        ->check(
            [](const std::string& path) {
                return plot__is_supported_path(path) ? std::string()
                                                     : "a plot is an .svg or .png file";
            },
            "FILE.svg|FILE.png");
    curve->callback([&, request, plot] {
        run = [&, request, plot] { return command__curve(options, *request, *plot); };
    });
}
