#pragma once

// A display or printing device as its description file tells: either an analytic RGB model
// (primaries, white, black level, tone curve) or an ICC profile handled by LittleCMS, with its
// calibration state. XYZ handed to a device is device-relative: its white has
// Y = white_luminance and maps to RGB 255, 255, 255.

#include "marshalling/interface_definitions.h"
#include "services/framework/colour_matrix.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace framework {

struct device_description {
    enum class model_kind { analytic, icc };
    enum class tone_kind { sRGB, gamma };

    model_kind model = model_kind::analytic;
    std::filesystem::path profile; // icc: absolute, or relative to the description
    std::array<std::array<double, 2>, 3> primaries{}; // x, y of red, green, blue
    std::array<double, 2> white{};
    double white_luminance = 100;
    double black_level = 0; // Y of the device black, on the scale of white_luminance
    tone_kind tone = tone_kind::sRGB;
    double gamma = 2.2;
    bool calibrated = false;
    std::int32_t calibration_time = 0; // seconds since 1970-01-01 UTC
};

// Parses a description; throws service_error naming the file and the line.
device_description parse_device_description(const std::string& text, const std::string& name);

// A linear value is in gamut within this tolerance (about half a code value at full scale).
inline constexpr double gamut_tolerance = 0.002;
// A colour is in the gamut of an ICC LUT profile when its round trip through the profile
// (PCS -> device values clipped to 0..1 -> PCS) moves it by at most this CIE 1976 colour
// difference. A colour outside comes back on the gamut boundary, moved by about its distance
// from the gamut; one inside moves only by the tables' interpolation error, below 2 for a
// 33-point table except within about 2 of the gamut edge.
inline constexpr double icc_round_trip_limit = 2.0;

class device {
public:
    // Throws service_error when the model cannot be built (a profile that LittleCMS rejects).
    explicit device(const device_description& description,
                    const std::filesystem::path& description_folder = {});
    ~device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    bool calibrated() const { return calibrated_; }
    std::int32_t calibration_time() const { return calibration_time_; }
    double white_luminance() const { return white_luminance_; }
    const vector3& white() const { return white_XYZ_; }

    bool in_gamut(const vector3& XYZ) const;
    // The scalar reference: clipped to the device range, black when `mark` and out of gamut.
    __RGB_coordinate to_RGB(const vector3& XYZ, bool mark) const;
    vector3 from_RGB(const __RGB_coordinate& RGB) const;

    // The list translation of image rendering: `pre` (adaptation, or identity) is applied to
    // each XYZ, then the device model, in one pass without allocation.
    void translate_list(const __XYZ_coordinate* XYZs, std::size_t count, const matrix3& pre,
                        bool mark, __RGB_coordinate* RGBs) const;

private:
    bool icc_ = false;
    bool calibrated_ = false;
    std::int32_t calibration_time_ = 0;
    double white_luminance_ = 100;
    vector3 white_XYZ_{};
    // Analytic model: linear RGB = to_linear_ XYZ + offset_; XYZ = from_linear_ RGB + black_.
    matrix3 to_linear_;
    vector3 offset_{};
    matrix3 from_linear_;
    vector3 black_{};
    device_description::tone_kind tone_ = device_description::tone_kind::sRGB;
    double gamma_ = 2.2;
    std::vector<std::uint16_t> encode_table_; // linear [0, 1] -> code value
    // ICC model: device-relative XYZ -> D50 PCS (Y = 1) and back, and the LittleCMS transforms.
    matrix3 to_PCS_;
    matrix3 from_PCS_;
    void* to_device_ = nullptr;   // cmsHTRANSFORM XYZ_DBL -> RGB_DBL
    void* from_device_ = nullptr; // cmsHTRANSFORM RGB_DBL -> XYZ_DBL
    // The gamut of a matrix/shaper profile: the linear device values of a PCS colour, unbounded,
    // lie within what the tone curves reach from device values 0 to 1 (with gamut_tolerance).
    // A LUT profile uses the round trip instead (icc_round_trip_limit).
    static constexpr std::size_t icc_block = 256;
    bool icc_matrix_shaper_ = false;
    matrix3 PCS_to_linear_;
    vector3 linear_low_{};
    vector3 linear_high_{};
    // The inverse tone curves of a matrix/shaper profile as code values, sampled at evenly
    // spaced square roots of the linear value in [0, 1]: the root flattens the steep start of
    // gamma-like curves, so the nearest sample is within a hundredth of a code value.
    std::vector<std::uint16_t> shaper_codes_[3];

    double encode(double linear) const;
    double decode(double encoded) const;
    // Opens the profile, creates the transforms and prepares the gamut test; throws
    // service_error.
    void open_profile(const std::filesystem::path& path);
    // The ICC translation of `count` (at most icc_block) PCS colours to device values, and
    // their gamut flags. Non-finite colours come out black and out of gamut.
    void icc_translate(double* PCS, std::size_t count, double* values, bool* in) const;
    // The code value of a clipped linear value of channel `c` of a matrix/shaper profile.
    std::uint16_t shaper_code(int c, double linear) const;
    // translate_list for a matrix/shaper profile: the matrix and the code tables, like the
    // analytic path, without LittleCMS.
    void shaper_translate_list(const __XYZ_coordinate* XYZs, std::size_t count, const matrix3& pre,
                               bool mark, __RGB_coordinate* RGBs) const;
};

// Where the user's device descriptions live: $QUASPECT_HOME/CorvantixQUASPECT/Framework/
// ($XDG_DATA_HOME/quaspect, else ~/.local/share/quaspect, when QUASPECT_HOME is not set).
std::filesystem::path device_folder();

// The user's "<name>.txt", installed from the data folder's default first when it is missing;
// throws service_error when that install fails.
std::filesystem::path user_device_description(const std::string& name);

// Reads a description file (refusing one far larger than a description) and parses it; throws
// service_error naming the file.
device_description read_device_description(const std::filesystem::path& path);

// Loads "<name>.txt" from the user's folder, installing the default from the data folder on
// first use. A damaged description, or a default that cannot be installed, raises a
// service_error naming the file and the fault.
std::shared_ptr<const device> load_device(const std::string& name);

} // namespace framework
