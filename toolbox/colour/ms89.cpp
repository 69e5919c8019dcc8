/*
 * Holds the M&S 89 settings in one file-level state: per-illuminant tolerances derived from one DE
 * each, a default illuminant, a display name and an option byte. Start resets the state, enables
 * the method only when the availability constant and all three M&S illuminants allow it, then
 * reads the tolerance file from the application location or else the shared one and applies the
 * result. The binary tolerance file carries more fields the higher its version, and reading
 * changes nothing unless every read succeeded. The ANLAB40 step turns XYZ into Munsell-based
 * coordinates by solving the Munsell value polynomial numerically.
 */
#include "toolbox/colour/ms89.h"

#include "toolbox/colour/illuminant.h"
#include "toolbox/environment/environment.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/file.h"

#include <cmath>
#include <numbers>

namespace {

// The M&S 89 weighting that follows the ANLAB40 step is not held by this library, so the method
// cannot be enabled, whatever the Framework knows.
constexpr bool ms89_weighting_available = false;

constexpr std::array<std::uint32_t, 3> ms89_illuminants{illuminant_MandS_1, illuminant_MandS_2,
                                                        illuminant_MandS_3};
constexpr const char* tolerance_file_name = "ms89_tolerences";
// Application directory first, so that an application can override the shared file.
constexpr unsigned location_ms89_application = 34;

struct ms89_state {
    bool enabled = false;
    std::array<ms89_tolerances, 3> tolerances{};
    std::uint32_t default_illuminant = illuminant_MandS_1;
    std::string display_name = "M&S89";
    std::uint8_t option = 0;
};

ms89_state ms89;

// DE is kept and the other three are fixed fractions of it, in this order: DE = 3 gives 3, 1.5, 2
// and 2.
ms89_tolerances tolerances_from_DE(float DE) {
    return {DE, 0.5f * DE, 0.6666667f * DE, 0.6666667f * DE};
}

bool is_ms89_illuminant(std::uint32_t illuminant) {
    for (std::uint32_t code : ms89_illuminants)
        if (code == illuminant)
            return true;
    return false;
}

// The three DE values map to the three illuminants in M&S order, each expanded into its four
// tolerances.
void apply(const ms89_file_settings& settings) {
    for (std::size_t i = 0; i < ms89.tolerances.size(); ++i)
        ms89.tolerances[i] = tolerances_from_DE(settings.DE[i]);
    ms89.display_name = settings.display_name;
    ms89.default_illuminant = settings.default_illuminant;
    ms89.option = settings.option;
}

} // namespace

void ms89__start() {
    ms89 = ms89_state{};
    // Starts from the availability constant and is cleared when the Framework rejects any of the
    // three M&S codes.
    ms89.enabled = ms89_weighting_available;
    for (std::uint32_t code : ms89_illuminants)
        if (!illuminant__is_valid(code))
            ms89.enabled = false;

    ms89_file_settings settings;
    std::string path = sys_clr_env__file(location_ms89_application, tolerance_file_name);
    // Falls back to the shared tolerance location when the application location has no file.
    if (!file__exists(path))
        path = sys_clr_env__file(location_ms89_tolerances, tolerance_file_name);
    // The result is not checked: settings keeps its constructed values unless the whole file was
    // read, so apply always receives a complete set.
    ms89__read_tolerance_file(path, settings);
    apply(settings);
}

void ms89__stop() {
    ms89 = ms89_state{};
}

bool ms89__is_enabled() {
    return ms89.enabled;
}

bool ms89__read_tolerance_file(std::string_view path, ms89_file_settings& settings) {
    if (!file__exists(path))
        return false;
    // Fields are read into a copy so that a file failing part way leaves the caller's settings
    // untouched.
    ms89_file_settings read = settings;
    try {
        file_stream stream = file__open(path);
        if (file__read_u32(stream) != ms89_magic)
            return false;
        const std::uint32_t version = file__read_u32(stream);
        // The first illuminant's four tolerances and a reserved byte: superseded by the DE list.
        for (int i = 0; i < 4; ++i)
            file__read_float(stream);
        file__read_u8(stream);
        // A version 4 file supplies the skipped words and the option byte but keeps the caller's
        // DE list, name and default illuminant; from version 6 the default illuminant is taken
        // too, and only when it is one of the three M&S codes.
        if (version > 3)
            for (int i = 0; i < 4; ++i)
                file__read_u32(stream);
        read.option = file__read_u8(stream);
        if (version > 4) {
            for (float& DE : read.DE)
                DE = file__read_float(stream);
            read.display_name = file__read_string(stream);
        }
        if (version > 5) {
            const std::uint32_t illuminant = file__read_u32(stream);
            if (is_ms89_illuminant(illuminant))
                read.default_illuminant = illuminant;
        }
    } catch (const E_tanagrin_error&) {
        return false;
    }
    settings = read;
    return true;
}

bool ms89__write_tolerance_file(std::string_view path, const ms89_file_settings& settings) {
    file_stream stream = file__create(path);
    const ms89_tolerances first = tolerances_from_DE(settings.DE[0]);
    // Writes the full layout the reader expects: the first illuminant's four tolerances derived
    // from DE[0], the reserved byte, four words 1, 0, 0, 0, the option, the three DE values, the
    // name and the default illuminant.
    bool ok = file__write_u32(stream, ms89_magic) && file__write_u32(stream, ms89_version) &&
              file__write_float(stream, first.DE) && file__write_float(stream, first.DH) &&
              file__write_float(stream, first.DC) && file__write_float(stream, first.DL) &&
              file__write_u8(stream, 0) && file__write_u32(stream, 1) &&
              file__write_u32(stream, 0) && file__write_u32(stream, 0) &&
              file__write_u32(stream, 0) && file__write_u8(stream, settings.option);
    for (float DE : settings.DE)
        ok = ok && file__write_float(stream, DE);
    ok = ok && file__write_string(stream, settings.display_name) &&
         file__write_u32(stream, settings.default_illuminant);
    // The stream is closed even after a failed write, and either failure makes the result false.
    return file__close(stream) && ok;
}

std::uint32_t ms89__get_order_from_illuminant(std::uint32_t illuminant) {
    for (std::uint32_t i = 0; i < ms89_illuminants.size(); ++i)
        if (ms89_illuminants[i] == illuminant)
            return i;
    // Any other code warns and falls back to order 0, so set and get then act on the first M&S
    // illuminant.
    warning__report("ms89__get_order_from_illuminant", "non MS illuminant");
    return 0;
}

void ms89__set_tolerance(std::uint32_t illuminant, float DE) {
    ms89.tolerances[ms89__get_order_from_illuminant(illuminant)] = tolerances_from_DE(DE);
}

ms89_tolerances ms89__get_tolerances(std::uint32_t illuminant) {
    return ms89.tolerances[ms89__get_order_from_illuminant(illuminant)];
}

std::uint32_t ms89__get_default_illuminant() {
    return ms89.default_illuminant;
}

const std::string& ms89__get_display_name() {
    return ms89.display_name;
}

std::uint8_t ms89__get_option() {
    return ms89.option;
}

std::uint32_t ms89__illuminant_for(std::uint32_t illuminant) {
    // A code outside the three M&S illuminants is replaced by the default read from the tolerance
    // file.
    return is_ms89_illuminant(illuminant) ? illuminant : ms89.default_illuminant;
}

double ms89__munsell_value(double Y) {
    // Below zero the polynomial has no meaningful root (and the start value would be NaN); the
    // iteration count is bounded so that no input can keep it running.
    if (!(Y > 0.0))
        return 0.0;
    constexpr int iteration_limit = 100;
    // Newton's method on the quintic Y(V), started at sqrt(Y): for Y = 100, V = 10 gives about
    // 102.57 against 100 with slope about 26.44, so the first step lowers V to about 9.903.
    double V = std::sqrt(Y);
    for (int i = 0; i < iteration_limit; ++i) {
        const double f =
            V * (1.2219 + V * (-0.23111 + V * (0.23951 + V * (-0.021009 + V * 0.0008404)))) - Y;
        const double derivative =
            1.2219 + V * (-0.46222 + V * (0.71853 + V * (-0.084036 + V * 0.004202)));
        const double step = f / derivative;
        // Stops once the correction falls below 0.0001, or after the iteration limit.
        if (std::fabs(step) < 0.0001)
            break;
        V -= step;
    }
    return V;
}

ANLAB40_coordinates ms89__ANLAB40(const colour_coordinates& XYZ, const colour_coordinates& white) {
    // Each tristimulus value is scaled to percent of the white's same component before its Munsell
    // value is taken.
    const double VX = ms89__munsell_value(XYZ[0] * 100.0f / white[0]);
    const double VY = ms89__munsell_value(XYZ[1] * 100.0f / white[1]);
    const double VZ = ms89__munsell_value(XYZ[2] * 100.0f / white[2]);
    ANLAB40_coordinates result;
    result.L = static_cast<float>(9.2 * VY);
    result.a = static_cast<float>(40.0 * (VX - VY));
    // Keeps b / a finite for neutral colours.
    if (std::fabs(result.a) < 0.0001f)
        result.a = std::copysign(0.0001f, result.a);
    result.b = static_cast<float>(16.0 * (VY - VZ));
    result.C = static_cast<float>(std::sqrt(static_cast<double>(result.a) * result.a +
                                            static_cast<double>(result.b) * result.b));
    const float ratio = result.b / result.a;
    float h = static_cast<float>(std::atan(static_cast<double>(ratio)) * 180.0 / std::numbers::pi);
    // atan gives a hue in (-90, 90) degrees; the two corrections move it by quadrant: a < 0 with b
    // > 0 adds 180 once, a < 0 with b < 0 once, a > 0 with b < 0 twice, so an atan of -45 there
    // becomes 315.
    if (result.b < 0.0f)
        h += 180.0f;
    if (ratio < 0.0f)
        h += 180.0f;
    result.h = h;
    return result;
}

ms89_difference ms89__difference(const colour_coordinates&, const colour_coordinates&,
                                 std::uint32_t, std::uint32_t, int) {
    // A disabled method answers zero; without the weighting the method is never enabled. Whoever
    // supplies the weighting computes it here from ms89__ANLAB40 of both colours against
    // weights__get_XYZ(ms89__illuminant_for(illuminant), observer, step).
    static_assert(!ms89_weighting_available, "the enabled path needs the M&S 89 weighting");
    return {};
}
