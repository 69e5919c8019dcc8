// The monitor and printer descriptions that the Framework service reads: shown, pointed at an
// ICC profile or the sRGB model, and stamped as calibrated. A new description is checked by
// building the device model from it (LittleCMS opens the profile) before it replaces the old.

#include "services/framework/device.h"
#include "services/framework/service_error.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/safe_write.h"
#include "tools/quaspect/commands.h"
#include "tools/quaspect/json.h"
#include "tools/quaspect/plain_text.h"

#include <CLI/CLI.hpp>
#include <lcms2.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using framework::device_description;

// The device command's input; name is limited to monitor or printer by the parser. With none of
// srgb, icc or calibrated set, the command only shows the current description.
struct device_request {
    std::string name; // monitor or printer
    std::string icc;
    bool srgb = false;
    bool calibrated = false;
};

// The default display: IEC 61966-2-1 primaries, D65 white of luminance 100.
device_description srgb_description() {
    device_description d;
    d.model = device_description::model_kind::analytic;
    d.primaries = {{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}};
    d.white = {0.3127, 0.3290};
    d.white_luminance = 100;
    d.black_level = 0;
    d.tone = device_description::tone_kind::sRGB;
    return d;
}

// %.10g keeps ten significant digits, so 0.3127 is written as 0.3127 and 100 as 100, with no
// trailing zeros.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string pair(const std::array<double, 2>& xy) {
    return number(xy[0]) + " " + number(xy[1]);
}

// The gamma value appears only when the tone is not sRGB.
std::string tone_text(const device_description& d) {
    return d.tone == device_description::tone_kind::sRGB ? "sRGB" : "gamma " + number(d.gamma);
}

// calibration_time is read as seconds since the epoch and shown in UTC; if gmtime fails, the text
// stays "unknown".
std::string time_text(std::int32_t time) {
    const std::time_t seconds = time;
    char text[64] = "unknown";
    if (const std::tm* utc = std::gmtime(&seconds))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", utc);
    return text;
}

// The description in the file form the Framework parses.
std::string description_text(const std::string& name, const device_description& d) {
    // The header lines start with "#" and name the device twice, once in the command that wrote
    // the file.
    std::string text = "# " + name +
                       " description of the Framework service, written by "
                       "\"quaspect device " +
                       name + "\".\n# The keys are described in the installed default " + name +
                       ".txt.\n";
    // An ICC model writes the profile path in place of the primaries and tone curve; white,
    // luminance, black level and calibration are written for both models.
    if (d.model == device_description::model_kind::icc) {
        text += "Model = icc\nProfile = " + d.profile.string() + "\n";
    } else {
        text += "Model = analytic\n";
        text += "Red = " + pair(d.primaries[0]) + "\n";
        text += "Green = " + pair(d.primaries[1]) + "\n";
        text += "Blue = " + pair(d.primaries[2]) + "\n";
        text += "ToneCurve = " + tone_text(d) + "\n";
    }
    text += "White = " + pair(d.white) + "\n";
    text += "WhiteLuminance = " + number(d.white_luminance) + "\n";
    text += "BlackLevel = " + number(d.black_level) + "\n";
    text += std::string("Calibrated = ") + (d.calibrated ? "yes" : "no") + "\n";
    // CalibrationTime is written even when Calibrated is no.
    text += "CalibrationTime = " + std::to_string(d.calibration_time) + "\n";
    return text;
}

// The profile's own description text, empty when it has none.
std::string profile_description(const std::filesystem::path& profile) {
    // The profile is opened only to read its description; if it cannot be opened, the text is
    // empty and no error is raised.
    cmsHPROFILE handle = cmsOpenProfileFromFile(profile.c_str(), "r");
    if (!handle)
        return {};
    char text[256] = "";
    // The English (US) description is copied into a 256-byte buffer, so longer text is cut to fit.
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(handle);
    return text;
}

void print_description(const tool_options& options, const std::string& name,
                       const std::filesystem::path& file, const device_description& d) {
    const bool icc = d.model == device_description::model_kind::icc;
    std::filesystem::path profile = d.profile;
    // A relative profile path is resolved against the description file's directory, the same base
    // that command__device gives the device model.
    if (icc && profile.is_relative())
        profile = file.parent_path() / profile;
    if (options.json) {
        std::vector<std::pair<std::string, std::string>> members = {
            {"device", json__quote(name)},
            {"file", json__quote(file.string())},
            {"model", json__quote(icc ? "icc" : "analytic")}};
        if (icc) {
            members.emplace_back("profile", json__quote(profile.string()));
            members.emplace_back("profile_description", json__quote(profile_description(profile)));
        } else {
            std::vector<std::string> primaries;
            for (const auto& xy : d.primaries)
                primaries.push_back(json__array({number(xy[0]), number(xy[1])}));
            members.emplace_back("primaries", json__array(primaries));
            members.emplace_back("tone_curve", json__quote(tone_text(d)));
        }
        members.emplace_back("white", json__array({number(d.white[0]), number(d.white[1])}));
        members.emplace_back("white_luminance", number(d.white_luminance));
        members.emplace_back("black_level", number(d.black_level));
        members.emplace_back("calibrated", d.calibrated ? "true" : "false");
        members.emplace_back("calibration_time", std::to_string(d.calibration_time));
        std::printf("%s\n", json__object(members).c_str());
        return;
    }
    std::printf("%s: %s\n", name.c_str(), file.c_str());
    if (icc) {
        const std::string description = profile_description(profile);
        // The description is wrapped in (" ") only when it is not empty; both the path and the
        // description pass through plain_text__shown.
        std::printf("  model       ICC profile %s%s%s%s\n",
                    plain_text__shown(profile.string()).c_str(), description.empty() ? "" : " (\"",
                    plain_text__shown(description).c_str(), description.empty() ? "" : "\")");
    } else {
        std::printf("  model       analytic RGB, tone curve %s\n", tone_text(d).c_str());
        std::printf("  primaries   red %s, green %s, blue %s (x y)\n", pair(d.primaries[0]).c_str(),
                    pair(d.primaries[1]).c_str(), pair(d.primaries[2]).c_str());
    }
    std::printf("  white       %s (x y), luminance %s, black level %s\n", pair(d.white).c_str(),
                number(d.white_luminance).c_str(), number(d.black_level).c_str());
    // The time is shown only when the device is marked calibrated, as a UTC date followed by the
    // raw seconds.
    if (d.calibrated)
        std::printf("  calibrated  %s (%ld)\n", time_text(d.calibration_time).c_str(),
                    static_cast<long>(d.calibration_time));
    else
        std::printf("  calibrated  no\n");
}

// Prints the message under the tool's name and returns tool_exit_failure, so each error path is a
// single return.
int fail(const std::string& message) {
    std::fprintf(stderr, "quaspect: %s\n", message.c_str());
    return tool_exit_failure;
}

// Locates the user's description file, reads it, and either shows it or builds a changed copy. A
// changed copy is checked by parsing its text and building a device model from the result. Only
// after that check does it replace the file through file_replacement, and it then shows what was
// written.
int command__device(const tool_options& options, const device_request& request) {
    std::filesystem::path file;
    try {
        // A service_error here means the user's description file could not be provided, so nothing
        // is read or written.
        file = framework::user_device_description(request.name);
    } catch (const framework::service_error& error) {
        return fail("the " + request.name + " description cannot be installed: " + error.what());
    }
    const bool changes = request.srgb || !request.icc.empty() || request.calibrated;
    device_description current;
    try {
        current = framework::read_device_description(file);
    } catch (const framework::service_error& error) {
        // A new model replaces a damaged description; anything else needs a readable one.
        if (!request.srgb && request.icc.empty())
            return fail(std::string("the ") + request.name + " description is damaged (" +
                        error.what() + "); the Framework uses the default model until " +
                        "\"quaspect device " + request.name + " --srgb\" or --icc replaces it");
        // After a damaged file, --srgb or --icc starts from the sRGB description, so an --icc
        // change keeps the sRGB white and luminance.
        current = srgb_description();
    }
    if (!changes) {
        print_description(options, request.name, file, current);
        return tool_exit_success;
    }

    device_description next = current;
    if (request.srgb) {
        // --srgb resets the model, primaries and white but keeps the calibration record of the
        // current description.
        next = srgb_description();
        next.calibrated = current.calibrated;
        next.calibration_time = current.calibration_time;
    } else if (!request.icc.empty()) {
        std::error_code ec;
        // The profile is stored as an absolute path, and the error_code forms report failures
        // without throwing. A missing or non-regular file fails before anything is written.
        const std::filesystem::path profile = std::filesystem::absolute(request.icc, ec);
        if (ec || !std::filesystem::is_regular_file(profile, ec))
            return fail(request.icc + ": no such profile file; the " + request.name +
                        " description is unchanged");
        // The device white and luminance stay: device-relative XYZ keeps its meaning.
        next.model = device_description::model_kind::icc;
        next.profile = profile;
    }
    // --calibrated may come alone or with either model change; the time is now, as 32-bit seconds.
    if (request.calibrated) {
        next.calibrated = true;
        next.calibration_time = static_cast<std::int32_t>(std::time(nullptr));
    }
    // The Framework parses what is written and builds the model from it (opening the profile):
    // anything it would refuse is refused here, before the old description is replaced.
    const std::string text = description_text(request.name, next);
    try {
        // The text itself is parsed rather than next, so exactly what would be written is tested.
        const device_description parsed = framework::parse_device_description(text, file.string());
        // The model object is discarded; building it is the test, with relative paths resolved
        // against the file's directory.
        framework::device model(parsed, file.parent_path());
    } catch (const framework::service_error& error) {
        // The message names the --icc path when one was given, and "the new description"
        // otherwise.
        return fail(std::string(request.icc.empty() ? "the new description" : request.icc) +
                    " refused: " + error.what() + "; the " + request.name +
                    " description is unchanged");
    }
    try {
        // The replacement is committed only after all the bytes were written. A failed write, a
        // failed commit or an E_tanagrin_error thrown here each ends with a failure message saying
        // the description is unchanged.
        file_replacement out(file.string(), "device");
        if (!file__write_bytes(out.stream(), text) || !out.commit())
            return fail("cannot write " + file.string() + "; the " + request.name +
                        " description is unchanged");
    } catch (const E_tanagrin_error&) {
        return fail("cannot replace " + file.string() + "; the " + request.name +
                    " description is unchanged");
    }
    // The description shown is the one just written, without reading the file back.
    print_description(options, request.name, file, next);
    return tool_exit_success;
}

} // namespace

void add_device_commands(CLI::App& app, const tool_options& options, std::function<int()>& run) {
    // The closures share this request, which stays alive until run is called.
    auto request = std::make_shared<device_request>();
    auto* device = app.add_subcommand(
        "device", "Show or set the monitor's or printer's description (model, white, profile, "
                  "calibration time)");
    device->add_option("DEVICE", request->name, "monitor or printer")
        ->required()
        ->check(CLI::IsMember({"monitor", "printer"}));
    auto* icc = device->add_option("--icc", request->icc,
                                   "Use this ICC RGB profile (checked before it replaces the "
                                   "description)");
    // --srgb and --icc cannot be given together, so at most one model change applies.
    device->add_flag("--srgb", request->srgb, "Use the sRGB model (D65 white, luminance 100)")
        ->excludes(icc);
    device->add_flag("--calibrated", request->calibrated,
                     "Record that the device was calibrated now");
    device->callback(
        [&, request] { run = [&, request] { return command__device(options, *request); }; });
}
