#pragma once

// Records and interfaces shared by the image-support component, the Framework and the
// XYZ-to-RGB converter. Their layouts are binding: callers and services exchange them as bytes.

#include "platform/com_types.h"

#include <cstddef>
#include <cstdint>

struct __XYZ_coordinate {
    float X;
    float Y;
    float Z;
};

struct __Lab_coordinate {
    float L;
    float A;
    float B;
};

struct __LCh_coordinate {
    float L;
    float C;
    float h;
};

struct __RGB_coordinate {
    std::uint16_t R;
    std::uint16_t G;
    std::uint16_t B;
    char in_gamut;
};

struct __SpectralCurve {
    std::uint16_t first;    // first wavelength, nm
    std::uint8_t step_size; // nm
    std::uint16_t points;
    float* curve; // `points` values
};

static_assert(sizeof(__XYZ_coordinate) == 12 && alignof(__XYZ_coordinate) == 4);
static_assert(offsetof(__XYZ_coordinate, Y) == 4 && offsetof(__XYZ_coordinate, Z) == 8);
static_assert(sizeof(__Lab_coordinate) == 12 && alignof(__Lab_coordinate) == 4);
static_assert(sizeof(__LCh_coordinate) == 12 && alignof(__LCh_coordinate) == 4);
static_assert(sizeof(__RGB_coordinate) == 8 && alignof(__RGB_coordinate) == 2);
static_assert(offsetof(__RGB_coordinate, G) == 2 && offsetof(__RGB_coordinate, B) == 4 &&
              offsetof(__RGB_coordinate, in_gamut) == 6);
// The pointer is 8 bytes wide on this platform, so the record is 16 bytes rather than the
// 12 of a 32-bit process; the fields before it keep their offsets.
static_assert(offsetof(__SpectralCurve, step_size) == 2 && offsetof(__SpectralCurve, points) == 4 &&
              offsetof(__SpectralCurve, curve) == sizeof(void*));

inline constexpr IID IID_IAbout = make_guid("{33C3E2D7-1C4E-11D5-AFCD-0008C7DA6E99}");
inline constexpr IID IID_ICoordinateTranslations =
    make_guid("{0AA1560F-909A-404C-9B69-CEF30F74FAAE}");

// Object name, build number, version and copyright information.
struct IAbout : IUnknown {
    virtual HRESULT get_name(BSTR* component_name) = 0;
    virtual HRESULT get_release_version(BSTR* component_version) = 0;
    virtual HRESULT get_build(BSTR* component_build) = 0;
    virtual HRESULT get_copyright(BSTR* component_copyright) = 0;
};

// Translates colour coordinates.
struct ICoordinateTranslations : IUnknown {
    virtual HRESULT XYZ_to_Lab(__XYZ_coordinate* XYZ, ULONG target_illuminant,
                               ULONG target_observer, __Lab_coordinate** Lab) = 0;
};
