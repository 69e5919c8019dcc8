/*
 * Wraps LittleCMS. Profiles arrive as ICC bytes and are opened into handles that close on scope
 * exit. Every colour question is answered by building a transform, either to an XYZ profile or to
 * a fixed RGB target, always with relative colorimetric intent and caching off. Profile checks,
 * the PNG gamma profile and the CMYK converter are judged by whether such a transform can be made.
 * The LCh and display converters return closures that share their transform through a shared_ptr,
 * so the transform lives as long as any copy of the function.
 */
#include "tools/quaspect/photo_colour_management.h"

#include "toolbox/colour/translate.h"

#include <lcms2.h>

#include <cmath>

namespace {

using matrix = std::array<std::array<double, 3>, 3>;

// Ordinary 3 x 3 product a·b: applied to a vector, b acts first, then a.
matrix multiply(const matrix& a, const matrix& b) {
    matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

std::array<double, 3> apply(const matrix& m, const std::array<double, 3>& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// These deleters let unique_ptr and shared_ptr own LittleCMS handles, which are plain void
// pointers.
struct profile_closer {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using profile_handle = std::unique_ptr<void, profile_closer>;

struct transform_deleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using transform_handle = std::shared_ptr<void>;

// Empty bytes give an empty handle without calling LittleCMS; a damaged profile also gives an
// empty handle, since cmsOpenProfileFromMem then returns null.
profile_handle open_profile(const icc_bytes& profile) {
    if (profile.empty())
        return profile_handle{};
    return profile_handle{
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()))};
}

// Grey profiles read one byte a pixel and all others are read as three-byte RGB, which is why the
// converters below put a grey profile's G value first.
cmsUInt32Number input_format(cmsHPROFILE profile) {
    return cmsGetColorSpace(profile) == cmsSigGrayData ? TYPE_GRAY_8 : TYPE_RGB_8;
}

// The profile's pixels to PCS-relative XYZ (the D50 white at Y = 1).
transform_handle XYZ_transform(cmsHPROFILE profile, cmsUInt32Number format) {
    // The XYZ profile is closed when this function returns, while the transform made from it is
    // kept and returned.
    profile_handle XYZ{cmsCreateXYZProfile()};
    if (!XYZ)
        return {};
    void* transform = cmsCreateTransform(profile, format, XYZ.get(), TYPE_XYZ_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    return transform ? transform_handle(transform, transform_deleter{}) : transform_handle{};
}

// The size is asked for first with a null buffer, then the profile is written into a buffer of
// that size and trimmed to the size the second call reports; a null profile or any failure gives
// empty bytes.
icc_bytes save(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    icc_bytes bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

const char* pixels_name(photo_pixels pixels) {
    switch (pixels) {
    case photo_pixels::rgb:
        return "RGB";
    case photo_pixels::grey:
        return "grey";
    case photo_pixels::cmyk:
        return "CMYK";
    }
    return "";
}

const char* space_name(cmsColorSpaceSignature space) {
    switch (space) {
    case cmsSigRgbData:
        return "RGB";
    case cmsSigGrayData:
        return "grey";
    case cmsSigCmykData:
        return "CMYK";
    case cmsSigLabData:
        return "Lab";
    case cmsSigXYZData:
        return "XYZ";
    default:
        return "other";
    }
}

cmsColorSpaceSignature space_of(photo_pixels pixels) {
    switch (pixels) {
    case photo_pixels::rgb:
        return cmsSigRgbData;
    case photo_pixels::grey:
        return cmsSigGrayData;
    case photo_pixels::cmyk:
        return cmsSigCmykData;
    }
    return cmsSigRgbData;
}

// XYZ of the D50 white on the Y = 100 scale; LittleCMS's PCS XYZ is relative to this white.
constexpr std::array<double, 3> D50{96.42, 100.0, 82.49};

} // namespace

// Adaptation runs in the Bradford cone space: both whites are taken into it, each cone response is
// scaled by the ratio of target to source, and the result is brought back, so the matrix returned
// is inverse · scale · bradford. With equal whites the scale is the identity and the result is
// close to the identity, since the inverse is rounded.
std::array<std::array<double, 3>, 3> photo_colour__bradford(const std::array<double, 3>& from,
                                                            const std::array<double, 3>& to) {
    static constexpr matrix bradford{
        {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    static constexpr matrix bradford_inverse{{{0.9869929, -0.1470543, 0.1599627},
                                              {0.4323053, 0.5183603, 0.0492912},
                                              {-0.0085287, 0.0400428, 0.9684867}}};
    const std::array<double, 3> from_cone = apply(bradford, from);
    const std::array<double, 3> to_cone = apply(bradford, to);
    matrix scale{};
    for (int i = 0; i < 3; ++i)
        scale[i][i] = to_cone[i] / from_cone[i];
    return multiply(bradford_inverse, multiply(scale, bradford));
}

// The checks run from cheapest to costliest: the profile must open, its colour space must match
// the pixel kind, and a transform to XYZ must be buildable with that kind's 8-bit format; the
// first failure gives the reason.
std::string photo_colour__profile_problem(const icc_bytes& profile, photo_pixels pixels) {
    const profile_handle opened = open_profile(profile);
    if (!opened)
        return "the profile is damaged";
    const cmsColorSpaceSignature space = cmsGetColorSpace(opened.get());
    if (space != space_of(pixels))
        return std::string("the profile describes ") + space_name(space) + " pixels, not " +
               pixels_name(pixels) + " ones";
    const cmsUInt32Number format = pixels == photo_pixels::cmyk   ? TYPE_CMYK_8
                                   : pixels == photo_pixels::grey ? TYPE_GRAY_8
                                                                  : TYPE_RGB_8;
    if (!XYZ_transform(opened.get(), format))
        return "the profile cannot convert its colours";
    return {};
}

icc_bytes photo_colour__gamma_profile(double file_gamma,
                                      const std::optional<photo_chromaticities>& chromaticities) {
    // Gammas outside 0.05 to 20, NaN and infinity make no profile; the lower bound also keeps 1 /
    // file_gamma finite.
    if (!(std::isfinite(file_gamma) && file_gamma >= 0.05 && file_gamma <= 20.0))
        return {};
    // Without chromaticities, the sRGB white and primaries are used.
    const photo_chromaticities c = chromaticities.value_or(
        photo_chromaticities{{0.3127, 0.3290}, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}});
    // Each chromaticity needs positive x and y whose sum does not exceed 1, the region where an xy
    // pair describes a colour.
    for (const auto& xy : {c.white, c.red, c.green, c.blue})
        if (!(xy[0] > 0.0 && xy[1] > 0.0 && xy[0] + xy[1] <= 1.0))
            return {};
    const cmsCIExyY white{c.white[0], c.white[1], 1.0};
    const cmsCIExyYTRIPLE primaries{
        {c.red[0], c.red[1], 1.0}, {c.green[0], c.green[1], 1.0}, {c.blue[0], c.blue[1], 1.0}};
    // The file stores linear ^ file_gamma, so the curve uses the reciprocal exponent: a gAMA of
    // 0.45455 gives a curve exponent near 2.2.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0 / file_gamma);
    if (!curve)
        return {};
    // One curve serves all three channels; it is freed right after the profile is made, which
    // therefore must hold its own copy of it.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    profile_handle profile{cmsCreateRGBProfile(&white, &primaries, curves)};
    cmsFreeToneCurve(curve);
    // A profile that LittleCMS cannot turn into an XYZ transform is treated like invalid values
    // and gives empty bytes.
    if (!profile || !XYZ_transform(profile.get(), TYPE_RGB_8))
        return {};
    return save(profile.get());
}

const icc_bytes& photo_colour__working_rgb_profile() {
    // The profile is built once, on first use, and shared by every caller; if it cannot be made,
    // save returns empty bytes and the static stays empty for the rest of the run.
    static const icc_bytes working = [] {
        const cmsCIExyY white{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile_handle profile{cmsCreateRGBProfile(&white, &primaries, curves)};
        cmsFreeToneCurve(curve);
        return save(profile.get());
    }();
    return working;
}

// On any failure transform_ stays null, which valid() reports; the working RGB is reopened from
// its saved bytes for each converter.
photo_cmyk_converter::photo_cmyk_converter(const icc_bytes& profile, bool inverted) {
    const profile_handle source = open_profile(profile);
    const profile_handle target = open_profile(photo_colour__working_rgb_profile());
    if (!source || !target || cmsGetColorSpace(source.get()) != cmsSigCmykData)
        return;
    // Inverted files are read with the reversed CMYK format, so each byte is taken as its
    // complement. The white-on-white fixup is turned off so LittleCMS does not force paper white
    // onto the RGB white.
    transform_ = cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                    target.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_NOCACHE | cmsFLAGS_NOWHITEONWHITEFIXUP);
}

photo_cmyk_converter::~photo_cmyk_converter() {
    if (transform_)
        cmsDeleteTransform(transform_);
}

void photo_cmyk_converter::convert(const std::uint8_t* cmyk, std::uint8_t* rgb,
                                   std::size_t pixels) const {
    // Converts count CMYK pixels of four bytes into pixels of three bytes; the caller must have
    // checked valid() first.
    cmsDoTransform(transform_, cmyk, rgb, static_cast<cmsUInt32Number>(pixels));
}

// LittleCMS gives XYZ relative to D50 with white Y = 1, so each value is scaled by 100 and adapted
// from D50 to white before translate__XYZ_to_LCh. A pixel at the profile's white therefore lands
// on white, up to the rounding of the Bradford matrices.
photo_LCh_function photo_colour__profile_to_LCh(const icc_bytes& profile,
                                                const colour_coordinates& white) {
    const profile_handle opened = open_profile(profile);
    if (!opened)
        return {};
    const bool grey = cmsGetColorSpace(opened.get()) == cmsSigGrayData;
    const transform_handle transform = XYZ_transform(opened.get(), input_format(opened.get()));
    if (!transform)
        return {};
    const matrix adapt = photo_colour__bradford(D50, {white[0], white[1], white[2]});
    return [transform, adapt, white, grey](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
        // A grey profile reads only the first byte, so G is placed there; RGB profiles get R, G
        // and B in order.
        const std::uint8_t in[3] = {grey ? G : R, G, B};
        cmsCIEXYZ XYZ{};
        cmsDoTransform(transform.get(), in, &XYZ, 1);
        const std::array<double, 3> adapted =
            apply(adapt, {100.0 * XYZ.X, 100.0 * XYZ.Y, 100.0 * XYZ.Z});
        return translate__XYZ_to_LCh(colour_coordinates{static_cast<float>(adapted[0]),
                                                        static_cast<float>(adapted[1]),
                                                        static_cast<float>(adapted[2])},
                                     white);
    };
}

photo_display_function photo_colour__profile_to_display(const icc_bytes& profile) {
    const profile_handle opened = open_profile(profile);
    // An empty or damaged profile, or a failure to make the built-in sRGB profile, gives an empty
    // function.
    const profile_handle sRGB{cmsCreate_sRGBProfile()};
    if (!opened || !sRGB)
        return {};
    const bool grey = cmsGetColorSpace(opened.get()) == cmsSigGrayData;
    void* made = cmsCreateTransform(opened.get(), input_format(opened.get()), sRGB.get(),
                                    TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!made)
        return {};
    // Owned by a shared_ptr, so every copy of the returned function keeps the transform alive; it
    // is deleted with the last copy.
    const transform_handle transform(made, transform_deleter{});
    return [transform, grey](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
        const std::uint8_t in[3] = {grey ? G : R, G, B};
        std::array<std::uint8_t, 3> out{};
        cmsDoTransform(transform.get(), in, out.data(), 1);
        return out;
    };
}
