/*
 * Turns an XYZ colour into CIELab or CIE LCh through the coordinate-translation interfaces of a
 * component_session, using the request's illuminant and observer. Each command gets its interface
 * from the session and calls the translation. It then prints the result as text or JSON and frees
 * the returned coordinate with CoTaskMemFree. Both subcommands parse into one shared
 * colour_request, and their callbacks only set run, so the translation runs after parsing.
 */
#include "platform/task_memory.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/component_session.h"
#include "tools/quaspect/json.h"

#include <cstdio>
#include <memory>
#include <numbers>

int command__lab(const tool_options& options, const colour_request& request) {
    component_session session;
    auto* translations = session.get<ICoordinateTranslations>(IID_ICoordinateTranslations);
    // A session that yields no interface gives exit code 1 without a translation.
    if (!translations)
        return 1;
    __XYZ_coordinate XYZ{request.X, request.Y, request.Z};
    __Lab_coordinate* Lab = nullptr;
    // On failure the exit code is whatever report_failure returns, labelled with the conversion it
    // tried.
    if (const HRESULT hr =
            translations->XYZ_to_Lab(&XYZ, request.illuminant, request.observer, &Lab);
        FAILED(hr))
        return component_session::report_failure("XYZ to Lab", hr);
    if (options.json)
        std::printf("%s\n", json__object({{"L", json__number(Lab->L)},
                                          {"a", json__number(Lab->A)},
                                          {"b", json__number(Lab->B)}})
                                .c_str());
    else
        std::printf("L* %.3f  a* %.3f  b* %.3f\n", static_cast<double>(Lab->L),
                    static_cast<double>(Lab->A), static_cast<double>(Lab->B));
    // The coordinate was allocated by the component and is released here, after printing.
    CoTaskMemFree(Lab);
    return 0;
}

int command__lch(const tool_options& options, const colour_request& request) {
    component_session session;
    // LCh needs the second interface version; the Lab command asks only for the first.
    auto* translations = session.get<ICoordinateTranslations2>(IID_ICoordinateTranslations2);
    if (!translations)
        return 1;
    __XYZ_coordinate XYZ{request.X, request.Y, request.Z};
    __LCh_coordinate* LCh = nullptr;
    if (const HRESULT hr =
            translations->XYZ_to_LCh(&XYZ, request.illuminant, request.observer, &LCh);
        FAILED(hr))
        return component_session::report_failure("XYZ to LCh", hr);
    if (options.json)
        std::printf("%s\n", json__object({{"L", json__number(LCh->L)},
                                          {"C", json__number(LCh->C)},
                                          {"h", json__number(LCh->h)}})
                                .c_str());
    else
        std::printf("L* %.3f  C* %.3f  h %.4f rad (%.2f degrees)\n", static_cast<double>(LCh->L),
                    static_cast<double>(LCh->C), static_cast<double>(LCh->h),
                    static_cast<double>(LCh->h) * 180.0 / std::numbers::pi);
    CoTaskMemFree(LCh);
    return 0;
}

void add_coordinate_commands(CLI::App& app, const tool_options& options,
                             std::function<int()>& run) {
    // Both subcommands fill one shared request, and the closures hold copies of the pointer, so it
    // outlives this function until run is called.
    auto request = std::make_shared<colour_request>();
    cli__add_colour_arguments(app.add_subcommand("lab", "CIELab of a colour"), *request)
        ->callback(
            [&, request] { run = [&, request] { return command__lab(options, *request); }; });
    cli__add_colour_arguments(app.add_subcommand("lch", "CIE LCh of a colour (hue in radians)"),
                              *request)
        ->callback(
            [&, request] { run = [&, request] { return command__lch(options, *request); }; });
}
