/*
 * Declares the identifiers of the component's class, type library and six interfaces, the two
 * records that carry RGBA results, and the abstract interfaces that an implementing class
 * overrides. Every method answers an HRESULT, and any result comes back through a pointer
 * parameter. The static assertions pin the record layouts at compile time, so a change to a
 * field's type or order fails the build instead of failing the callers.
 */
#pragma once

// The interfaces, records and identifiers of the image-support component, as its callers see
// them. Slot order and record layouts are binding.

#include "marshalling/shared_definitions.h"

#include <cstddef>
#include <cstdint>

// DllGetClassObject hands this to the class-object lookup, and registration writes it into the
// class key. Because the value is constexpr, make_guid parses the text at compile time.
inline constexpr CLSID CLSID_QUASPECT_image_support =
    make_guid("{0BCAB4A9-7617-432C-B671-C664D4BA4649}");
inline constexpr GUID LIBID_CORVANTIXQUASPECT_IMAGE_SUPPORTLib =
    make_guid("{6FCF3A58-9EF0-44B3-BFE7-B31FC7C91AA4}");

// One identifier for each interface struct below; a failed method's error report names its
// interface by this identifier.
inline constexpr IID IID_IImageSupport = make_guid("{8CC5E60F-45D8-4076-B4FA-BF95BADD8B38}");
inline constexpr IID IID_IUserBackgroundColour =
    make_guid("{EC57C7F2-5933-4DDD-9821-E77146A70909}");
inline constexpr IID IID_IColourDifference = make_guid("{F1B3773F-A348-44F3-83CA-583F2A45C0B4}");
inline constexpr IID IID_IWriteColour = make_guid("{C6910678-088D-48C2-9723-2820E0DCB7CF}");
inline constexpr IID IID_ICalibrationData = make_guid("{F97E179E-04EC-45CD-B4E5-2CEB5C85C19B}");
inline constexpr IID IID_ICoordinateTranslations2 =
    make_guid("{ADD8F9A1-61B1-46AF-809A-D85ACCE53778}");

// Four 16-bit channels, then a one-byte flag padded out to the two-byte alignment: 4 × 2 + 1 + 1 =
// 10 bytes, the size asserted below.
struct __RGBA_coordinate {
    std::uint16_t R;
    std::uint16_t G;
    std::uint16_t B;
    std::uint16_t A;
    char in_gamut;
};

// On a 64-bit build the 32-bit count is followed by four bytes of padding before the pointer.
struct __RGBA_List {
    std::uint32_t count;
    __RGBA_coordinate* RGBAs;
};

// A changed field type, an added field or a packing change stops the build here rather than
// breaking callers.
static_assert(sizeof(__RGBA_coordinate) == 10 && alignof(__RGBA_coordinate) == 2);
static_assert(offsetof(__RGBA_coordinate, A) == 6 && offsetof(__RGBA_coordinate, in_gamut) == 8);
// 16 bytes with a 64-bit pointer (8 in a 32-bit process); the count stays first.
static_assert(offsetof(__RGBA_List, count) == 0 && offsetof(__RGBA_List, RGBAs) == sizeof(void*));

// Slots follow IUnknown's three in declaration order: GetImageData, GetTileData, then the
// background getters. Inserting or reordering a method shifts every later slot.
struct IImageSupport : IUnknown {
    virtual HRESULT GetImageData(char calculate_for_printer, BSTR LCh_image_file_name,
                                 ULONG illuminant, ULONG observer, float X, float Y, float Z,
                                 char enable_chromatic_adaptation,
                                 char mark_out_of_gamut_in_black_enabled, ULONG* image_width,
                                 ULONG* image_height, float* percent_in_gamut,
                                 std::uint16_t* display_text_R, std::uint16_t* display_text_G,
                                 std::uint16_t* display_text_B, char* ok, __RGBA_List** RGBAs) = 0;
    // Takes GetImageData's inputs without the file name, and answers a single RGB record and an
    // in-gamut flag in place of an image.
    virtual HRESULT GetTileData(char calculate_for_printer, ULONG illuminant, ULONG observer,
                                float X, float Y, float Z, char enable_chromatic_adaptation,
                                char mark_out_of_gamut_in_black_enabled, char* is_in_gamut,
                                std::uint16_t* display_text_R, std::uint16_t* display_text_G,
                                std::uint16_t* display_text_B, char* ok,
                                __RGB_coordinate** RGB) = 0;
    // The five background getters share one parameter list, so swapping two declarations would
    // swap their results for callers with no build error.
    virtual HRESULT GetMandSBackgroundRGB(ULONG illuminant, ULONG observer,
                                          char enable_chromatic_adaptation,
                                          char mark_out_of_gamut_in_black_enabled,
                                          __RGB_coordinate** RGB) = 0;
    virtual HRESULT GetMunsellN5BackgroundRGB(ULONG illuminant, ULONG observer,
                                              char enable_chromatic_adaptation,
                                              char mark_out_of_gamut_in_black_enabled,
                                              __RGB_coordinate** RGB) = 0;
    virtual HRESULT GetMunsellN7BackgroundRGB(ULONG illuminant, ULONG observer,
                                              char enable_chromatic_adaptation,
                                              char mark_out_of_gamut_in_black_enabled,
                                              __RGB_coordinate** RGB) = 0;
    virtual HRESULT GetBackgroundWhiteRGB(ULONG illuminant, ULONG observer,
                                          char enable_chromatic_adaptation,
                                          char mark_out_of_gamut_in_black_enabled,
                                          __RGB_coordinate** RGB) = 0;
    virtual HRESULT GetBackgroundBlackRGB(ULONG illuminant, ULONG observer,
                                          char enable_chromatic_adaptation,
                                          char mark_out_of_gamut_in_black_enabled,
                                          __RGB_coordinate** RGB) = 0;
};

struct IUserBackgroundColour : IUnknown {
    virtual HRESULT GetUserBackgroundRGB(ULONG illuminant, ULONG observer,
                                         char enable_chromatic_adaptation,
                                         char mark_out_of_gamut_in_black_enabled,
                                         __RGB_coordinate** RGB) = 0;
    virtual HRESULT HasUserBackground(char* has_user_background) = 0;
    // The user background can be set in two ways: from a spectral curve, or from XYZ with its own
    // illuminant and observer.
    virtual HRESULT SetUserBackground(__SpectralCurve* curve) = 0;
    virtual HRESULT SetUserBackground_XYZ(float X, float Y, float Z, ULONG illuminant,
                                          ULONG observer) = 0;
};

// Both methods take a standard and a batch XYZ triple under one illuminant and observer, answer
// six floats, and differ only in their slot.
struct IColourDifference : IUnknown {
    virtual HRESULT GetCIELabColourDifference(float standard_X, float standard_Y, float standard_Z,
                                              float batch_X, float batch_Y, float batch_Z,
                                              ULONG illuminant, ULONG observer,
                                              float* overall_delta, float* stimulus_L,
                                              float* stimulus_a, float* stimulus_b,
                                              float* stimulus_C, float* stimulus_h) = 0;
    virtual HRESULT GetCMC2_1ColourDifference(float standard_X, float standard_Y, float standard_Z,
                                              float batch_X, float batch_Y, float batch_Z,
                                              ULONG illuminant, ULONG observer,
                                              float* overall_delta, float* stimulus_L,
                                              float* stimulus_a, float* stimulus_b,
                                              float* stimulus_C, float* stimulus_h) = 0;
};

// Every method names the environment file first; the first two also take a QTX file name and a
// colour index.
struct IWriteColour : IUnknown {
    virtual HRESULT AppendColourFromQTXFileToEnvironmentFile(BSTR environment_filename,
                                                             BSTR qtx_filename,
                                                             ULONG colour_index) = 0;
    virtual HRESULT AppendRecolouredImageToEnvironmentFile(BSTR environment_filename,
                                                           BSTR image_filename, BSTR qtx_filename,
                                                           ULONG colour_index) = 0;
    virtual HRESULT AppendMunsellN5ColourToEnvironmentFile(BSTR environment_filename) = 0;
    virtual HRESULT AppendMunsellN7ColourToEnvironmentFile(BSTR environment_filename) = 0;
    virtual HRESULT AppendBlackColourToEnvironmentFile(BSTR environment_filename) = 0;
    virtual HRESULT AppendWhiteColourToEnvironmentFile(BSTR environment_filename) = 0;
    virtual HRESULT AppendUserDefinedColourToEnvironmentFile(BSTR environment_filename) = 0;
};

struct ICalibrationData : IUnknown {
    virtual HRESULT GetTimeStampOfLastCalibration(ULONG illuminant, ULONG observer,
                                                  ULONG* time_of_last_calibration) = 0;
};

// ICoordinateTranslations with XYZ to LCh; one table serves both interfaces.
struct ICoordinateTranslations2 : ICoordinateTranslations {
    // Its slot follows every slot of ICoordinateTranslations, so the base's declaration order
    // decides where callers find it.
    virtual HRESULT XYZ_to_LCh(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                               __LCh_coordinate** LCh) = 0;
};
