/*
 * Turns a device description, a text of "Key = value" lines, into a device that converts XYZ
 * colours to 8-bit RGB codes with a gamut flag, and back. An analytic device builds matrices from
 * its primaries, white and black level, plus a tone-curve table. An ICC device opens its profile
 * through LittleCMS and adapts absolute XYZ to the D50 connection space; for a plain matrix/shaper
 * profile it also keeps a direct matrix and inverse-curve path. load_device finds the user's
 * description, installs the shipped default if none exists, parses it and constructs the device.
 */
#include "services/framework/device.h"

#include "platform/replace_file.h"
#include "services/framework/service_error.h"
#include "services/framework/spectral_data.h"

#include <lcms2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framework {

namespace {

// A description is a page of text; anything far larger is not one.
constexpr std::uintmax_t max_description_bytes = 64 * 1024;
// Display and printer profiles, tables included, stay far below this.
constexpr std::uintmax_t max_profile_bytes = 64 * 1024 * 1024;
// Colorant tristimulus values in the connection space add up to its white (X, Y, Z near 1); far
// beyond this no colorant of a real device lies.
constexpr double max_colorant_component = 2.0;
// Entries of the tone-curve table: the lookup error stays below 0.1 code value even on the
// steepest part of the sRGB curve (slope 12.92).
constexpr std::size_t encode_table_size = 16384;
// Entries of each inverse tone-curve table of a matrix/shaper profile (indexed by the square
// root of the linear value).
constexpr std::size_t shaper_table_size = 16384;

// Strips spaces, tabs and carriage returns from both ends, so lines ending in CR LF parse like the
// rest. An all-blank text gives an empty string.
std::string trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        double value = 0;
        auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
            return {};
        out.push_back(value);
    }
    return out;
}

// Strictly inside the triangle x > 0, y > 0, x + y < 1. Requiring y > 0 also keeps XYZ_of_xy from
// dividing by zero.
bool valid_chromaticity(double x, double y) {
    return x > 0 && y > 0 && x + y < 1;
}

// Closes the descriptor on every return of read_regular_file after a successful open, including
// the failure returns.
struct descriptor_closer {
    int fd;
    ~descriptor_closer() { ::close(fd); }
};

// The whole content of a regular file of at most `limit` bytes; none, with `failure` set to why,
// for anything else. The file is opened without waiting, so that a FIFO or a device in its
// place is refused instead of blocking.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::uintmax_t limit, std::string& failure) {
    // O_CLOEXEC keeps the descriptor out of programs started by exec; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        failure = std::string("cannot be read (") + std::strerror(errno) + ")";
        return std::nullopt;
    }
    const descriptor_closer closer{fd};
    struct stat status {};
    // The type is checked on the opened descriptor rather than the path, so the file checked is
    // the file read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        failure = "is not a regular file";
        return std::nullopt;
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > limit) {
        failure =
            std::to_string(size) + " bytes is too large (at most " + std::to_string(limit) + ")";
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    // The buffer is sized by fstat. If the file shrinks meanwhile, read returns 0, the loop ends,
    // and the content is cut to what arrived.
    while (done < content.size()) {
        const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failure = std::string("cannot be read (") + std::strerror(errno) + ")";
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    return content;
}

} // namespace

// Reads line by line: '#' starts a comment, blank lines are skipped, and every other line must be
// "Key = value", with each key given at most once. Any error throws service_error naming the
// description and the line. Required keys are checked after the loop, so keys may appear in any
// order. Model icc needs Profile; any other model needs the three primaries and ToneCurve. Keys
// not given keep the defaults of device_description.
device_description parse_device_description(const std::string& text, const std::string& name) {
    device_description d;
    // Key to the line it was given on; used to reject duplicates, check required keys and point
    // the black-level error at its line.
    std::map<std::string, int> seen; // key -> line
    std::istringstream in(text);
    std::string line;
    int line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        auto fail = [&](const std::string& what) {
            throw service_error(name + " line " + std::to_string(line_number) + ": " + what);
        };
        // Everything from the first '#' is dropped before trimming, so "Red = 0.64 0.33 # note"
        // keeps "0.64 0.33".
        const std::string content = trim(line.substr(0, line.find('#')));
        if (content.empty())
            continue;
        const auto equals = content.find('=');
        if (equals == std::string::npos)
            fail("expected \"Key = value\"");
        // Only the first '=' splits; any later '=' stays in the value. Keys are compared exactly
        // as written, case included.
        const std::string key = trim(std::string_view(content).substr(0, equals));
        const std::string value = trim(std::string_view(content).substr(equals + 1));
        if (!seen.emplace(key, line_number).second)
            fail("\"" + key + "\" given twice");

        // fail throws, so `out` is assigned only when both numbers are a valid chromaticity.
        auto chromaticity = [&](std::array<double, 2>& out) {
            const auto v = numbers(value);
            if (v.size() != 2 || !valid_chromaticity(v[0], v[1]))
                fail("\"" + key + "\" needs a chromaticity x y with x, y > 0 and x + y < 1");
            out = {v[0], v[1]};
        };
        // Accepts exactly one number within the closed range [low, high].
        auto number = [&](double low, double high) {
            const auto v = numbers(value);
            if (v.size() != 1 || v[0] < low || v[0] > high)
                fail("\"" + key + "\" needs a number from " + std::to_string(low) + " to " +
                     std::to_string(high));
            return v[0];
        };

        if (key == "Model") {
            if (value == "analytic")
                d.model = device_description::model_kind::analytic;
            else if (value == "icc")
                d.model = device_description::model_kind::icc;
            else
                fail("unknown model \"" + value + "\" (analytic or icc)");
        } else if (key == "Profile") {
            if (value.empty())
                fail("empty profile path");
            d.profile = value;
        } else if (key == "Red") {
            chromaticity(d.primaries[0]);
        } else if (key == "Green") {
            chromaticity(d.primaries[1]);
        } else if (key == "Blue") {
            chromaticity(d.primaries[2]);
        } else if (key == "White") {
            chromaticity(d.white);
        } else if (key == "WhiteLuminance") {
            d.white_luminance = number(1, 10000);
        } else if (key == "BlackLevel") {
            d.black_level = number(0, 10000);
        } else if (key == "ToneCurve") {
            if (value == "sRGB") {
                d.tone = device_description::tone_kind::sRGB;
            } else if (value.rfind("gamma", 0) == 0) {
                const auto v = numbers(value.substr(5));
                if (v.size() != 1 || v[0] < 0.1 || v[0] > 10)
                    fail("\"gamma\" needs an exponent from 0.1 to 10");
                d.tone = device_description::tone_kind::gamma;
                d.gamma = v[0];
            } else {
                fail("unknown tone curve \"" + value + "\" (sRGB or gamma <exponent>)");
            }
        } else if (key == "Calibrated") {
            if (value == "yes")
                d.calibrated = true;
            else if (value == "no")
                d.calibrated = false;
            else
                fail("\"Calibrated\" is yes or no");
        } else if (key == "CalibrationTime") {
            // The range is checked on the double before the cast, so the value fits int32; a
            // fraction such as 7.9 is accepted and truncated to 7.
            d.calibration_time = static_cast<std::int32_t>(number(0, 2147483647));
        } else {
            fail("unknown key \"" + key + "\"");
        }
    }

    auto require = [&](const char* key) {
        if (!seen.count(key))
            throw service_error(name + ": \"" + key + "\" is missing");
    };
    require("Model");
    require("White");
    require("WhiteLuminance");
    require("Calibrated");
    // For icc the primaries and ToneCurve are optional, but are still validated when present.
    if (d.model == device_description::model_kind::icc) {
        require("Profile");
    } else {
        require("Red");
        require("Green");
        require("Blue");
        require("ToneCurve");
    }
    if (d.black_level >= d.white_luminance)
        throw service_error(name + " line " + std::to_string(seen["BlackLevel"]) +
                            ": the black level must lie below the white luminance");
    return d;
}

// calibration_time_ is 0 for an uncalibrated device whatever the description says. An ICC device
// stops after its PCS matrices; the analytic setup below applies only to analytic devices.
device::device(const device_description& d, const std::filesystem::path& description_folder)
    : icc_(d.model == device_description::model_kind::icc), calibrated_(d.calibrated),
      calibration_time_(d.calibrated ? d.calibration_time : 0), white_luminance_(d.white_luminance),
      white_XYZ_(XYZ_of_xy(d.white[0], d.white[1], d.white_luminance)), tone_(d.tone),
      gamma_(d.gamma) {
    if (icc_) {
        std::filesystem::path profile = d.profile;
        // A relative profile path is resolved against the description's folder, not the working
        // directory.
        if (profile.is_relative())
            profile = description_folder / profile;
        open_profile(profile);
        const cmsCIEXYZ* D50 = cmsD50_XYZ();
        // to_PCS_ first divides by the white luminance, then adapts the description's white to
        // D50. Example: with WhiteLuminance 100, the white at Y = 100 becomes Y = 1 and maps onto
        // the D50 white.
        const vector3 unit_white = XYZ_of_xy(d.white[0], d.white[1], 1);
        to_PCS_ =
            bradford(unit_white, {D50->X, D50->Y, D50->Z}) *
            matrix3::diagonal({1 / white_luminance_, 1 / white_luminance_, 1 / white_luminance_});
        // Used by from_RGB to return from the connection space to absolute XYZ.
        from_PCS_ = to_PCS_.inverse();
        return;
    }

    // Column c holds primary c's XYZ at Y = 1.
    matrix3 primaries;
    for (int c = 0; c < 3; ++c) {
        const vector3 p = XYZ_of_xy(d.primaries[c][0], d.primaries[c][1], 1);
        for (int r = 0; r < 3; ++r)
            primaries.m[r][c] = p[r];
    }
    // matrix3::inverse does not check the determinant, so a near-singular set of primaries is
    // refused here first.
    if (std::abs(primaries.determinant()) < 1e-6)
        throw service_error("the primaries do not span a colour space");
    black_ = XYZ_of_xy(d.white[0], d.white[1], d.black_level);
    const vector3 span{white_XYZ_[0] - black_[0], white_XYZ_[1] - black_[1],
                       white_XYZ_[2] - black_[2]};
    // Solves primaries * scale = white - black for each primary's luminance share. A zero or
    // negative share means the white cannot be mixed from positive amounts of the primaries.
    const vector3 scale = primaries.inverse() * span;
    if (!(scale[0] > 0 && scale[1] > 0 && scale[2] > 0))
        throw service_error("the white lies outside the triangle of the primaries");
    // With offset_ = -to_linear_ * black_, to_linear_ * XYZ + offset_ maps black to (0, 0, 0). It
    // maps white to (1, 1, 1), since from_linear_ * (1, 1, 1) equals white minus black.
    from_linear_ = primaries * matrix3::diagonal(scale);
    to_linear_ = from_linear_.inverse();
    const vector3 shifted = to_linear_ * black_;
    offset_ = {-shifted[0], -shifted[1], -shifted[2]};

    // Entry i stands for linear value i / 16383 and holds its encoded code 0..255. Example: i =
    // 16383 gives encode(1) = 1, so code 255.
    encode_table_.resize(encode_table_size);
    for (std::size_t i = 0; i < encode_table_size; ++i) {
        const double linear = static_cast<double>(i) / (encode_table_size - 1);
        encode_table_[i] = static_cast<std::uint16_t>(std::lround(255 * encode(linear)));
    }
}

namespace {

// Deleters for unique_ptr, so the profile and reversed curves are released on every throw and
// return.
struct profile_closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using profile_handle = std::unique_ptr<void, profile_closer>;

struct tone_curve_freer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using tone_curve_handle = std::unique_ptr<cmsToneCurve, tone_curve_freer>;

// NaN goes to 0.
double clip(double v) {
    // Every comparison with NaN is false, so NaN falls through to 0. Other values are clamped to
    // [0, 1].
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

// The code values of the inverse of `curve`, reversed the way LittleCMS reverses it for its own
// PCS-to-device direction, at linear values (i / (size - 1))^2.
std::vector<std::uint16_t> inverse_tone_codes(const cmsToneCurve* curve) {
    // Empty when LittleCMS cannot reverse the curve; open_profile treats that as an unusable
    // profile.
    const tone_curve_handle inverse(cmsReverseToneCurve(curve));
    if (!inverse)
        return {};
    std::vector<std::uint16_t> codes(shaper_table_size);
    for (std::size_t i = 0; i < shaper_table_size; ++i) {
        // Entries are spaced by the square root of the linear value, which gives dark values,
        // where tone curves are steepest, more entries. Index 1 already stands for linear
        // (1/16383)^2, about 3.7e-9.
        const double root = static_cast<double>(i) / (shaper_table_size - 1);
        const double value = cmsEvalToneCurveFloat(inverse.get(), static_cast<float>(root * root));
        codes[i] = static_cast<std::uint16_t>(std::lround(255 * clip(value)));
    }
    return codes;
}

// LittleCMS takes the PCS-to-device direction of the relative colorimetric intent from the
// first of these tables that the profile holds, and only without any of them from the
// colorant matrix and tone curves.
bool has_output_table(cmsHPROFILE profile) {
    return cmsIsTag(profile, cmsSigBToD1Tag) || cmsIsTag(profile, cmsSigBToA1Tag) ||
           cmsIsTag(profile, cmsSigBToA0Tag);
}

} // namespace

// Reads the profile itself, as a regular file within the size limit, hands the bytes to LittleCMS
// and requires an RGB colour space. A matrix/shaper profile without output tables also yields a
// colorant matrix and inverted curves for the direct path. Both LittleCMS transforms, to and from
// an XYZ profile, are built in every case.
void device::open_profile(const std::filesystem::path& path) {
    const std::string name = "the profile " + path.string();
    std::string failure;
    const std::optional<std::string> bytes = read_regular_file(path, max_profile_bytes, failure);
    if (!bytes)
        throw service_error(name + " " + failure);
    profile_handle profile(
        cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size())));
    if (!profile)
        throw service_error(name + " cannot be read");
    if (cmsGetColorSpace(profile.get()) != cmsSigRgbData)
        throw service_error(name + " is not an RGB profile");

    // The direct path is taken only where LittleCMS would itself use the matrix and curves, so
    // both paths describe the same device.
    if (!has_output_table(profile.get()) && cmsIsMatrixShaper(profile.get())) {
        const cmsTagSignature colorant_tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                                  cmsSigBlueColorantTag};
        const cmsTagSignature curve_tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                               cmsSigBlueTRCTag};
        matrix3 colorants;
        for (int c = 0; c < 3; ++c) {
            const auto* XYZ =
                static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), colorant_tags[c]));
            const auto* curve =
                static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), curve_tags[c]));
            if (!XYZ || !curve)
                throw service_error(name + " has unreadable colorants or tone curves");
            for (const double v : {XYZ->X, XYZ->Y, XYZ->Z}) {
                // Written as a negated <= so that a NaN component fails as well.
                if (!(std::abs(v) <= max_colorant_component)) {
                    std::ostringstream text;
                    text << name << " has a colorant component of " << v << ", beyond +-"
                         << max_colorant_component;
                    throw service_error(text.str());
                }
            }
            colorants.m[0][c] = XYZ->X;
            colorants.m[1][c] = XYZ->Y;
            colorants.m[2][c] = XYZ->Z;
            // The curve's values at 0 and 1 bound the linear output each channel can reach; min
            // and max also cover a falling curve.
            const double at_0 = cmsEvalToneCurveFloat(curve, 0);
            const double at_1 = cmsEvalToneCurveFloat(curve, 1);
            linear_low_[c] = std::min(at_0, at_1);
            linear_high_[c] = std::max(at_0, at_1);
            shaper_codes_[c] = inverse_tone_codes(curve);
            if (shaper_codes_[c].empty())
                throw service_error(name + " has a tone curve that cannot be inverted");
        }
        if (std::abs(colorants.determinant()) < 1e-6)
            throw service_error(name + ": the colorants do not span a colour space");
        // Turns connection-space XYZ into linear channel values.
        PCS_to_linear_ = colorants.inverse();
        icc_matrix_shaper_ = true;
    }

    // The XYZ profile stands for the connection space. TYPE_RGB_DBL carries device values as
    // doubles from 0 to 1, hence the factor 255 applied later.
    profile_handle pcs(cmsCreateXYZProfile());
    to_device_ = cmsCreateTransform(pcs.get(), TYPE_XYZ_DBL, profile.get(), TYPE_RGB_DBL,
                                    INTENT_RELATIVE_COLORIMETRIC, 0);
    from_device_ = cmsCreateTransform(profile.get(), TYPE_RGB_DBL, pcs.get(), TYPE_XYZ_DBL,
                                      INTENT_RELATIVE_COLORIMETRIC, 0);
    // If either transform fails, both are released and nulled before the throw, so the members
    // never hold a half-made pair.
    if (!to_device_ || !from_device_) {
        if (to_device_)
            cmsDeleteTransform(to_device_);
        if (from_device_)
            cmsDeleteTransform(from_device_);
        to_device_ = from_device_ = nullptr;
        throw service_error(name + " has no usable transform");
    }
}

// Only ICC devices create transforms; analytic devices leave both null.
device::~device() {
    if (to_device_)
        cmsDeleteTransform(to_device_);
    if (from_device_)
        cmsDeleteTransform(from_device_);
}

// Maps linear 0..1 to encoded 0..1: the sRGB curve with its linear toe below 0.0031308, or a pure
// power 1/gamma. Example: gamma 2.2 at linear 0.5 gives 0.5^(1/2.2), about 0.730.
double device::encode(double linear) const {
    if (tone_ == device_description::tone_kind::sRGB)
        return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return std::pow(linear, 1 / gamma_);
}

// Inverse of encode. 0.04045 is where the sRGB toe ends in encoded terms: 12.92 * 0.0031308.
double device::decode(double encoded) const {
    if (tone_ == device_description::tone_kind::sRGB)
        return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
    return std::pow(encoded, gamma_);
}

namespace {

// A channel counts as inside when it lies within gamut_tolerance of [0, 1].
bool inside(double v) {
    return v >= -gamut_tolerance && v <= 1 + gamut_tolerance;
}

} // namespace

// Converts `count` connection-space colours to device values 0..1 and sets in[i]. Non-finite
// inputs are zeroed in the caller's buffer and marked out. On the matrix/shaper path a colour is
// inside when each linear channel lies within its curve's reach plus tolerance. Otherwise the
// device values are clipped and sent back through from_device_, and the colour is inside when the
// round trip lands within icc_round_trip_limit (delta E, Lab relative to D50). count must not
// exceed icc_block, the size of the round-trip buffers.
void device::icc_translate(double* PCS, std::size_t count, double* values, bool* in) const {
    for (std::size_t i = 0; i < count; ++i) {
        double* p = PCS + 3 * i;
        in[i] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        if (!in[i])
            p[0] = p[1] = p[2] = 0;
    }
    if (icc_matrix_shaper_) {
        for (std::size_t i = 0; i < count; ++i) {
            const vector3 linear =
                PCS_to_linear_ * vector3{PCS[3 * i], PCS[3 * i + 1], PCS[3 * i + 2]};
            for (int c = 0; c < 3; ++c) {
                in[i] = in[i] && linear[c] >= linear_low_[c] - gamut_tolerance &&
                        linear[c] <= linear_high_[c] + gamut_tolerance;
                // Taken from the same table as shaper_translate_list, so both give the same codes.
                values[3 * i + c] = shaper_code(c, linear[c]) / 255.0;
            }
        }
        return;
    }
    cmsDoTransform(to_device_, PCS, values, static_cast<cmsUInt32Number>(count));
    // The round trip through a realisable device colour.
    double device_values[icc_block * 3];
    double back[icc_block * 3];
    for (std::size_t k = 0; k < 3 * count; ++k)
        device_values[k] = clip(values[k]);
    cmsDoTransform(from_device_, device_values, back, static_cast<cmsUInt32Number>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const cmsCIEXYZ sent{PCS[3 * i], PCS[3 * i + 1], PCS[3 * i + 2]};
        const cmsCIEXYZ returned{back[3 * i], back[3 * i + 1], back[3 * i + 2]};
        cmsCIELab sent_Lab{}, returned_Lab{};
        cmsXYZ2Lab(cmsD50_XYZ(), &sent_Lab, &sent);
        cmsXYZ2Lab(cmsD50_XYZ(), &returned_Lab, &returned);
        in[i] = in[i] && cmsDeltaE(&sent_Lab, &returned_Lab) <= icc_round_trip_limit;
    }
}

// Index is round(sqrt(linear) * 16383). Example: linear 0.25 gives root 0.5, index 8192.
std::uint16_t device::shaper_code(int c, double linear) const {
    const double root = std::sqrt(clip(linear));
    return shaper_codes_[c][static_cast<std::size_t>(root * (shaper_table_size - 1) + 0.5)];
}

// Folds pre, to_PCS_ and PCS_to_linear_ into one matrix, so each colour costs a single 3 x 3
// product and three table lookups.
void device::shaper_translate_list(const __XYZ_coordinate* XYZs, std::size_t count,
                                   const matrix3& pre, bool mark, __RGB_coordinate* RGBs) const {
    const matrix3 m = PCS_to_linear_ * to_PCS_ * pre;
    vector3 low, high;
    for (int c = 0; c < 3; ++c) {
        low[c] = linear_low_[c] - gamut_tolerance;
        high[c] = linear_high_[c] + gamut_tolerance;
    }
    const double scale = shaper_table_size - 1;
    const std::uint16_t* red = shaper_codes_[0].data();
    const std::uint16_t* green = shaper_codes_[1].data();
    const std::uint16_t* blue = shaper_codes_[2].data();
    // With mark set, an out-of-gamut colour's codes are ANDed with 0 and come out black. Otherwise
    // the mask keeps the clipped codes.
    const std::uint16_t keep = mark ? 0 : 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        double x = XYZs[i].X, y = XYZs[i].Y, z = XYZs[i].Z;
        // A non-finite colour is out of gamut and black.
        const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
        if (!finite)
            x = y = z = 0;
        const double r = m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * z;
        const double g = m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * z;
        const double b = m.m[2][0] * x + m.m[2][1] * y + m.m[2][2] * z;
        const bool ok = finite && r >= low[0] && r <= high[0] && g >= low[1] && g <= high[1] &&
                        b >= low[2] && b <= high[2];
        const std::uint16_t mask = ok ? 0xFFFF : keep;
        __RGB_coordinate& q = RGBs[i];
        q.R = red[static_cast<std::size_t>(std::sqrt(clip(r)) * scale + 0.5)] & mask;
        q.G = green[static_cast<std::size_t>(std::sqrt(clip(g)) * scale + 0.5)] & mask;
        q.B = blue[static_cast<std::size_t>(std::sqrt(clip(b)) * scale + 0.5)] & mask;
        q.in_gamut = ok ? 1 : 0;
    }
}

// ICC devices are judged by icc_translate on one colour; analytic devices by each shifted linear
// channel being inside.
bool device::in_gamut(const vector3& XYZ) const {
    if (icc_) {
        vector3 pcs = to_PCS_ * XYZ;
        vector3 values;
        bool in = false;
        icc_translate(pcs.data(), 1, values.data(), &in);
        return in;
    }
    vector3 v = to_linear_ * XYZ;
    for (int c = 0; c < 3; ++c)
        v[c] += offset_[c];
    return inside(v[0]) && inside(v[1]) && inside(v[2]);
}

// ICC device values are already encoded by the profile and are only clipped; analytic values are
// linear and pass through encode. With mark set, an out-of-gamut colour returns codes 0 with
// in_gamut 0.
__RGB_coordinate device::to_RGB(const vector3& XYZ, bool mark) const {
    vector3 v;
    bool in = false;
    if (icc_) {
        vector3 pcs = to_PCS_ * XYZ;
        icc_translate(pcs.data(), 1, v.data(), &in);
    } else {
        v = to_linear_ * XYZ;
        for (int c = 0; c < 3; ++c)
            v[c] += offset_[c];
        in = inside(v[0]) && inside(v[1]) && inside(v[2]);
    }
    __RGB_coordinate out{};
    out.in_gamut = in ? 1 : 0;
    if (mark && !in)
        return out;
    std::uint16_t code[3];
    for (int c = 0; c < 3; ++c)
        code[c] =
            static_cast<std::uint16_t>(std::lround(255 * (icc_ ? clip(v[c]) : encode(clip(v[c])))));
    out.R = code[0];
    out.G = code[1];
    out.B = code[2];
    return out;
}

// Codes above 255 count as 255. Analytic example: (255, 255, 255) decodes to linear (1, 1, 1), and
// from_linear_ plus black_ yields exactly white_XYZ_.
vector3 device::from_RGB(const __RGB_coordinate& RGB) const {
    const vector3 encoded{std::min<double>(RGB.R, 255) / 255, std::min<double>(RGB.G, 255) / 255,
                          std::min<double>(RGB.B, 255) / 255};
    if (icc_) {
        vector3 pcs;
        cmsDoTransform(from_device_, encoded.data(), pcs.data(), 1);
        return from_PCS_ * pcs;
    }
    const vector3 linear{decode(encoded[0]), decode(encoded[1]), decode(encoded[2])};
    vector3 XYZ = from_linear_ * linear;
    for (int c = 0; c < 3; ++c)
        XYZ[c] += black_[c];
    return XYZ;
}

// Dispatches to one of three paths: the matrix/shaper path, the general ICC path in blocks through
// icc_translate, or the analytic path with its encode table.
void device::translate_list(const __XYZ_coordinate* XYZs, std::size_t count, const matrix3& pre,
                            bool mark, __RGB_coordinate* RGBs) const {
    if (icc_matrix_shaper_) {
        shaper_translate_list(XYZs, count, pre, mark, RGBs);
        return;
    }
    if (icc_) {
        // LittleCMS works on blocks; the buffers live on the stack.
        double in[icc_block * 3];
        double out[icc_block * 3];
        bool ok[icc_block];
        const matrix3 m = to_PCS_ * pre;
        // Works in chunks of at most icc_block colours, which is all the stack buffers and
        // icc_translate hold.
        for (std::size_t start = 0; start < count; start += icc_block) {
            const std::size_t n = std::min(icc_block, count - start);
            for (std::size_t i = 0; i < n; ++i) {
                const __XYZ_coordinate& p = XYZs[start + i];
                const vector3 pcs = m * vector3{p.X, p.Y, p.Z};
                std::copy(pcs.begin(), pcs.end(), in + 3 * i);
            }
            icc_translate(in, n, out, ok);
            for (std::size_t i = 0; i < n; ++i) {
                const double* v = out + 3 * i;
                __RGB_coordinate& q = RGBs[start + i];
                q.in_gamut = ok[i] ? 1 : 0;
                const bool black = mark && !ok[i];
                q.R = black ? 0 : static_cast<std::uint16_t>(std::lround(255 * clip(v[0])));
                q.G = black ? 0 : static_cast<std::uint16_t>(std::lround(255 * clip(v[1])));
                q.B = black ? 0 : static_cast<std::uint16_t>(std::lround(255 * clip(v[2])));
            }
        }
        return;
    }

    // Equivalent to to_RGB on each item after `pre`, with the tone curve taken from the table.
    const matrix3 m = to_linear_ * pre;
    // The matrix, offset and bounds are converted to float once, outside the loop.
    const float m00 = static_cast<float>(m.m[0][0]), m01 = static_cast<float>(m.m[0][1]),
                m02 = static_cast<float>(m.m[0][2]), m10 = static_cast<float>(m.m[1][0]),
                m11 = static_cast<float>(m.m[1][1]), m12 = static_cast<float>(m.m[1][2]),
                m20 = static_cast<float>(m.m[2][0]), m21 = static_cast<float>(m.m[2][1]),
                m22 = static_cast<float>(m.m[2][2]);
    const float o0 = static_cast<float>(offset_[0]), o1 = static_cast<float>(offset_[1]),
                o2 = static_cast<float>(offset_[2]);
    const float low = static_cast<float>(-gamut_tolerance);
    const float high = static_cast<float>(1 + gamut_tolerance);
    const float scale = static_cast<float>(encode_table_size - 1);
    const std::uint16_t* table = encode_table_.data();
    const std::uint16_t keep = mark ? 0 : 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = XYZs[i].X, y = XYZs[i].Y, z = XYZs[i].Z;
        float r = m00 * x + m01 * y + m02 * z + o0;
        float g = m10 * x + m11 * y + m12 * z + o1;
        float b = m20 * x + m21 * y + m22 * z + o2;
        // A NaN channel fails every comparison, so the colour is out of gamut; the clip below then
        // sends it to 0.
        const bool ok = r >= low && r <= high && g >= low && g <= high && b >= low && b <= high;
        // Clip to [0, 1]; NaN goes to 0.
        r = r > 0.0f ? (r < 1.0f ? r : 1.0f) : 0.0f;
        g = g > 0.0f ? (g < 1.0f ? g : 1.0f) : 0.0f;
        b = b > 0.0f ? (b < 1.0f ? b : 1.0f) : 0.0f;
        const std::uint16_t mask = ok ? 0xFFFF : keep;
        __RGB_coordinate& q = RGBs[i];
        // r has been clipped to [0, 1], so the rounded index stays within 0..16383.
        q.R = table[static_cast<std::size_t>(r * scale + 0.5f)] & mask;
        q.G = table[static_cast<std::size_t>(g * scale + 0.5f)] & mask;
        q.B = table[static_cast<std::size_t>(b * scale + 0.5f)] & mask;
        q.in_gamut = ok ? 1 : 0;
    }
}

// QUASPECT_HOME is used first, then XDG_DATA_HOME plus "quaspect", then HOME plus
// ".local/share/quaspect", and last the temporary directory. Empty variables are skipped. Two
// fixed subfolders are always appended.
std::filesystem::path device_folder() {
    std::filesystem::path home;
    if (const char* value = std::getenv("QUASPECT_HOME"); value && *value)
        home = value;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        home = std::filesystem::path(xdg) / "quaspect";
    else if (const char* user = std::getenv("HOME"); user && *user)
        home = std::filesystem::path(user) / ".local/share/quaspect";
    else
        home = std::filesystem::temp_directory_path() / "quaspect";
    return home / "CorvantixQUASPECT" / "Framework";
}

namespace {

// Adds the path to the reason from read_regular_file.
std::string read_description(const std::filesystem::path& path) {
    std::string failure;
    std::optional<std::string> text = read_regular_file(path, max_description_bytes, failure);
    if (!text)
        throw service_error(path.string() + ": " + failure);
    return std::move(*text);
}

// Copies the default description into the user's folder through a temporary file of its own,
// so that a failure never leaves half a description behind and two processes never mix theirs.
void install_default(const std::filesystem::path& source, const std::filesystem::path& target) {
    // A failure to create the folder is not reported here; it surfaces as the write failure below.
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::string text;
    // An unreadable source and an empty one end in the same error, naming both source and target.
    try {
        text = read_description(source);
    } catch (const service_error&) {
        text.clear();
    }
    if (text.empty() || !replace_file__write(target.string(), text))
        throw service_error(target.string() +
                            ": the default description cannot be installed from " +
                            source.string());
}

// Parse errors already name the file; errors from building the device get the path prefixed here.
std::shared_ptr<const device> load_from(const std::filesystem::path& path) {
    const device_description description =
        parse_device_description(read_description(path), path.string());
    try {
        return std::make_shared<const device>(description, path.parent_path());
    } catch (const service_error& error) {
        throw service_error(path.string() + ": " + error.what());
    }
}

} // namespace

// The shipped default is copied only when no user file exists, so an existing one, even a damaged
// one, is never overwritten. An error while checking for the file counts as absent.
std::filesystem::path user_device_description(const std::string& name) {
    const std::filesystem::path user = device_folder() / (name + ".txt");
    std::error_code ec;
    if (!std::filesystem::exists(user, ec))
        install_default(data_folder() / (name + ".txt"), user);
    return user;
}

// Parses only: no profile is opened and no matrix is checked.
device_description read_device_description(const std::filesystem::path& path) {
    return parse_device_description(read_description(path), path.string());
}

std::shared_ptr<const device> load_device(const std::string& name) {
    // A damaged description is the user's to repair: answering with a made-up device instead
    // would pass for a calibration that never happened.
    return load_from(user_device_description(name));
}

} // namespace framework
