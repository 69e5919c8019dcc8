// Commands that answer colour questions through the component's interfaces: differences, the
// tile, the backgrounds, the user background and the calibration time.

#include "platform/task_memory.h"
#include "tools/quaspect/cli_options.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/component_session.h"
#include "tools/quaspect/curve_file.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/number_check.h"
#include "tools/quaspect/pair_check.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

namespace {

// Returns JSON literal text for a flag.
const char* boolean(bool value) {
    return value ? "true" : "false";
}

// Prints device RGB either as a JSON object or as one line that notes an out-of-gamut result.
void print_rgb(const tool_options& options, const __RGB_coordinate& RGB) {
    if (options.json)
        std::printf("%s\n", json__object({{"R", std::to_string(RGB.R)},
                                          {"G", std::to_string(RGB.G)},
                                          {"B", std::to_string(RGB.B)},
                                          {"in_gamut", boolean(RGB.in_gamut != 0)}})
                                .c_str());
    else
        std::printf("RGB %u %u %u%s\n", RGB.R, RGB.G, RGB.B,
                    RGB.in_gamut ? "" : "  (out of gamut)");
}

} // namespace

// Both difference methods share one signature, so a member-function pointer picks the method and
// the call below is written once.
int command__diff(const tool_options& options, const difference_request& request) {
    component_session session;
    auto* difference = session.get<IColourDifference>(IID_IColourDifference);
    if (!difference)
        return 1;
    auto method = request.cmc ? &IColourDifference::GetCMC2_1ColourDifference
                              : &IColourDifference::GetCIELabColourDifference;
    // The outputs start at 0 so nothing uninitialised is read on the success path.
    float E = 0, L = 0, a = 0, b = 0, C = 0, H = 0;
    const HRESULT hr =
        (difference->*method)(request.standard[0], request.standard[1], request.standard[2],
                              request.batch[0], request.batch[1], request.batch[2],
                              request.illuminant, request.observer, &E, &L, &a, &b, &C, &H);
    // report_failure's return value becomes the command's exit code.
    if (FAILED(hr))
        return component_session::report_failure(
            request.cmc ? "CMC(2:1) difference" : "CIELab difference", hr);
    if (options.json)
        std::printf("%s\n", json__object({{"dE", json__number(E)},
                                          {"dL", json__number(L)},
                                          {"da", json__number(a)},
                                          {"db", json__number(b)},
                                          {"dC", json__number(C)},
                                          {"dH", json__number(H)}})
                                .c_str());
    else
        std::printf("%s  dE %.3f  dL %.3f  da %.3f  db %.3f  dC %.3f  dH %.3f\n",
                    request.cmc ? "CMC(2:1)" : "CIELab", static_cast<double>(E),
                    static_cast<double>(L), static_cast<double>(a), static_cast<double>(b),
                    static_cast<double>(C), static_cast<double>(H));
    return 0;
}

// The illuminant and observer pair is checked before any component session is opened, and a bad
// pair yields tool_exit_usage.
int command__tile(const tool_options& options, const tile_request& request) {
    if (!pair_check__known(request.colour.illuminant, request.colour.observer))
        return tool_exit_usage;
    component_session session;
    auto* image = session.get<IImageSupport>(IID_IImageSupport);
    if (!image)
        return 1;
    // The component fills in_gamut and ok as chars; only in_gamut is printed.
    char in_gamut = 0, ok = 0;
    // The plain output looks only at text[0], taking nonzero as white text and zero as black.
    std::uint16_t text[3] = {};
    // The component allocates the RGB record, which is released with CoTaskMemFree once it has
    // been printed.
    __RGB_coordinate* RGB = nullptr;
    const colour_request& c = request.colour;
    const HRESULT hr =
        image->GetTileData(request.printer, c.illuminant, c.observer, c.X, c.Y, c.Z, request.adapt,
                           request.mark, &in_gamut, &text[0], &text[1], &text[2], &ok, &RGB);
    if (FAILED(hr))
        return component_session::report_failure("the tile", hr);
    if (options.json) {
        const std::string text_colour = json__array(
            {std::to_string(text[0]), std::to_string(text[1]), std::to_string(text[2])});
        std::printf("%s\n", json__object({{"R", std::to_string(RGB->R)},
                                          {"G", std::to_string(RGB->G)},
                                          {"B", std::to_string(RGB->B)},
                                          {"in_gamut", boolean(in_gamut != 0)},
                                          {"text", text_colour}})
                                .c_str());
    } else
        std::printf("RGB %u %u %u%s on the %s; text in %s\n", RGB->R, RGB->G, RGB->B,
                    in_gamut ? "" : " (out of gamut)", request.printer ? "printer" : "monitor",
                    text[0] ? "white" : "black");
    CoTaskMemFree(RGB);
    return 0;
}

// Both interfaces are required even though a single request uses only one of them.
int command__background(const tool_options& options, const background_request& request) {
    if (!pair_check__known(request.illuminant, request.observer))
        return tool_exit_usage;
    component_session session;
    auto* image = session.get<IImageSupport>(IID_IImageSupport);
    auto* user = session.get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    if (!image || !user)
        return 1;
    using getter = HRESULT (*)(IImageSupport*, IUserBackgroundColour*, ULONG, ULONG, char, char,
                               __RGB_coordinate**);
    // Captureless lambdas convert to the plain function pointer type; the table is static, so it
    // is built once.
    static const std::map<std::string, getter> getters = {
        {"ms", [](IImageSupport* i, IUserBackgroundColour*, ULONG il, ULONG ob, char a, char m,
                  __RGB_coordinate** r) { return i->GetMandSBackgroundRGB(il, ob, a, m, r); }},
        {"n5", [](IImageSupport* i, IUserBackgroundColour*, ULONG il, ULONG ob, char a, char m,
                  __RGB_coordinate** r) { return i->GetMunsellN5BackgroundRGB(il, ob, a, m, r); }},
        {"n7", [](IImageSupport* i, IUserBackgroundColour*, ULONG il, ULONG ob, char a, char m,
                  __RGB_coordinate** r) { return i->GetMunsellN7BackgroundRGB(il, ob, a, m, r); }},
        {"white", [](IImageSupport* i, IUserBackgroundColour*, ULONG il, ULONG ob, char a, char m,
                     __RGB_coordinate** r) { return i->GetBackgroundWhiteRGB(il, ob, a, m, r); }},
        {"black", [](IImageSupport* i, IUserBackgroundColour*, ULONG il, ULONG ob, char a, char m,
                     __RGB_coordinate** r) { return i->GetBackgroundBlackRGB(il, ob, a, m, r); }},
        {"user", [](IImageSupport*, IUserBackgroundColour* u, ULONG il, ULONG ob, char a, char m,
                    __RGB_coordinate** r) { return u->GetUserBackgroundRGB(il, ob, a, m, r); }},
    };
    __RGB_coordinate* RGB = nullptr;
    // at() would throw for an unknown name, but the WHICH option allows only these six keys.
    const HRESULT hr = getters.at(request.which)(image, user, request.illuminant, request.observer,
                                                 request.adapt, request.mark, &RGB);
    if (FAILED(hr))
        return component_session::report_failure("the " + request.which + " background", hr);
    // A null record with a successful result means there is no user background, printed as JSON
    // null or as a sentence.
    if (!RGB) {
        std::printf("%s\n", options.json ? "null" : "no user background is set");
        return 0;
    }
    print_rgb(options, *RGB);
    CoTaskMemFree(RGB);
    return 0;
}

// A curve file, when given, takes precedence over the XYZ colour arguments.
int command__set_background(const tool_options& options, const set_background_request& request) {
    if (!pair_check__known(request.colour.illuminant, request.colour.observer))
        return tool_exit_usage;
    component_session session;
    auto* user = session.get<IUserBackgroundColour>(IID_IUserBackgroundColour);
    if (!user)
        return 1;
    HRESULT hr;
    if (!request.curve_file.empty()) {
        std::string error;
        auto curve = curve_file__read(request.curve_file, error);
        if (!curve) {
            std::fprintf(stderr, "quaspect: %s\n", error.c_str());
            return 1;
        }
        // The record points into the curve's values, which stay alive until SetUserBackground
        // returns within this block.
        __SpectralCurve record{
            static_cast<std::uint16_t>(curve->first), static_cast<std::uint8_t>(curve->step),
            static_cast<std::uint16_t>(curve->values.size()), curve->values.data()};
        hr = user->SetUserBackground(&record);
    } else {
        const colour_request& c = request.colour;
        hr = user->SetUserBackground_XYZ(c.X, c.Y, c.Z, c.illuminant, c.observer);
    }
    if (FAILED(hr))
        return component_session::report_failure("setting the user background", hr);
    // In JSON the result is an object whose user_background member is the string "set".
    std::printf("%s\n", options.json ? json__object({{"user_background", "\"set\""}}).c_str()
                                     : "user background set");
    return 0;
}

// Only the illuminant and observer of the request are used.
int command__calibration(const tool_options& options, const colour_request& request) {
    component_session session;
    auto* calibration = session.get<ICalibrationData>(IID_ICalibrationData);
    if (!calibration)
        return 1;
    ULONG time = 0;
    const HRESULT hr =
        calibration->GetTimeStampOfLastCalibration(request.illuminant, request.observer, &time);
    if (FAILED(hr))
        return component_session::report_failure("the calibration time", hr);
    if (options.json) {
        std::printf("%s\n", json__object({{"time", std::to_string(time)}}).c_str());
    } else {
        // The timestamp is treated as a time_t and shown in UTC; if gmtime fails, the text stays
        // "unknown".
        const std::time_t seconds = static_cast<std::time_t>(time);
        char text[64] = "unknown";
        if (const std::tm* utc = std::gmtime(&seconds))
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", utc);
        // The raw value is printed too, so the exact timestamp is visible even when the date reads
        // "unknown".
        std::printf("monitor last calibrated %s (%lu)\n", text, static_cast<unsigned long>(time));
    }
    return 0;
}

// Each request lives in a shared_ptr that the parse callback and the deferred run both capture, so
// the parsed values survive until run executes.
void add_colour_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    auto difference = std::make_shared<difference_request>();
    auto* diff = app.add_subcommand("diff", "Colour difference of a batch from a standard");
    cli__add_difference_colours(diff, *difference);
    diff->add_flag("--cmc", difference->cmc, "CMC(2:1) instead of CIELab");
    cli__add_pair_options(diff, difference->illuminant, difference->observer);
    // Parsing sets run only when "diff" was given; the difference is computed later, when the
    // caller invokes run.
    diff->callback(
        [&, difference] { run = [&, difference] { return command__diff(options, *difference); }; });

    auto tile = std::make_shared<tile_request>();
    auto* tile_command = cli__add_colour_arguments(
        app.add_subcommand("tile", "Device RGB of a colour, its gamut and text colour"),
        tile->colour);
    tile_command->add_flag("--printer", tile->printer, "For the printer instead of the monitor");
    tile_command->add_flag("--adapt", tile->adapt, "Adapt to the device white first");
    tile_command->add_flag("--mark", tile->mark, "Mark an out-of-gamut colour in black");
    tile_command->callback(
        [&, tile] { run = [&, tile] { return command__tile(options, *tile); }; });

    auto background = std::make_shared<background_request>();
    auto* background_command =
        app.add_subcommand("background", "Device RGB of a standard or the user background");
    background_command->add_option("WHICH", background->which, "ms, n5, n7, white, black or user")
        ->required()
        ->check(CLI::IsMember({"ms", "n5", "n7", "white", "black", "user"}));
    cli__add_pair_options(background_command, background->illuminant, background->observer);
    background_command->add_flag("--adapt", background->adapt, "Adapt to the device white first");
    background_command->add_flag("--mark", background->mark,
                                 "Mark an out-of-gamut colour in black");
    background_command->callback([&, background] {
        run = [&, background] { return command__background(options, *background); };
    });

    auto user_background = std::make_shared<set_background_request>();
    auto* set_background = app.add_subcommand(
        "set-background", "Set the user background from a colour or a reflectance curve");
    auto* curve =
        set_background->add_option("--curve", user_background->curve_file,
                                   "Text file of \"wavelength percent\" lines on a regular grid");
    cli__add_colour_arguments(set_background, user_background->colour, curve);
    set_background->callback([&, user_background] {
        run = [&, user_background] { return command__set_background(options, *user_background); };
    });

    // A colour_request is reused here for its illuminant and observer alone.
    auto calibration = std::make_shared<colour_request>();
    auto* calibration_command =
        app.add_subcommand("calibration", "When the monitor was last calibrated");
    cli__add_pair_options(calibration_command, calibration->illuminant, calibration->observer);
    calibration_command->callback([&, calibration] {
        run = [&, calibration] { return command__calibration(options, *calibration); };
    });
}
