/*
 * Declares the records and the pure-virtual interface structs that the Framework service and the
 * XYZ-to-RGB converter exchange, plus the identifiers under which framework_ps.cpp registers each
 * interface. Each interface derives from IUnknown or from another interface here, so its slot
 * numbers continue through the chain, and the slot counts in the proxy tables must match them. The
 * record structs copy the byte layouts the peers use, and the static_asserts stop the build if a
 * field moves or the padding changes.
 */
#pragma once

// The interfaces of the Framework service and of the XYZ-to-RGB converter, and the records
// that cross them. Slot order is declaration order (slots 0 to 2 are IUnknown's); the record
// layouts are binding because callers and services exchange them as bytes.
//
// Conventions of the shapes: illuminant and observer codes are ULONG; other integers are
// LONG; a "flag" is an 8-bit char used as a boolean; "byte" is BYTE. An out record
// (`T** result`) is allocated by the callee with CoTaskMemAlloc, together with any array it
// points to, and freed by the caller with CoTaskMemFree (arrays first).

#include "marshalling/shared_definitions.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

using LONG = std::int32_t;

// A counted array of XYZ records. Here four bytes of padding follow count, so the pointer lands at
// offset 8, as the asserts below require.
struct __XYZ_List {
    ULONG count;
    __XYZ_coordinate* XYZs; // `count` records; may be null when count is 0
};

// Same shape as __XYZ_List. A returned list is allocated by the callee, and the caller frees RGBs
// before the record itself.
struct __RGB_List {
    ULONG count;
    __RGB_coordinate* RGBs; // `count` records
};

// Three curves back to back, each with its own wavelength range and value array, so a returned set
// owns three arrays.
struct __WeightSet {
    __SpectralCurve X;
    __SpectralCurve Y;
    __SpectralCurve Z;
};

// One illuminant-observer pair with its name. The two 4-byte codes fill the first eight bytes and
// the BSTR follows at offset 8.
struct __IlluminantObserver {
    ULONG illuminant;
    ULONG observer;
    BSTR name;
};

// The list read by SetPairs and returned by Pairs.
struct __IlluminantObserver_List {
    ULONG count;
    __IlluminantObserver* entries; // `count` records
};

// Pointers are 8 bytes here, so every record holding one is wider than in a 32-bit process:
// __XYZ_List, __RGB_List, __IlluminantObserver_List 16 bytes (8 in 32-bit), __SpectralCurve 16
// (12), __WeightSet 48 (36), __IlluminantObserver 16 (12). The fields before the pointer keep
// their offsets, and the pointer sits at the next pointer-aligned offset.
static_assert(sizeof(__SpectralCurve) == 8 + sizeof(void*) && alignof(__SpectralCurve) == 8);
// first stays at offset 0. The curve pointer's offset is checked in the shared header.
static_assert(offsetof(__SpectralCurve, first) == 0);
static_assert(sizeof(__XYZ_List) == 2 * sizeof(void*) && alignof(__XYZ_List) == alignof(void*));
// count sits at 0 and the pointer at one pointer width. That is 8 here, because the 4-byte ULONG
// is padded to the pointer's alignment.
static_assert(offsetof(__XYZ_List, count) == 0 && offsetof(__XYZ_List, XYZs) == sizeof(void*));
static_assert(sizeof(__RGB_List) == 2 * sizeof(void*) && alignof(__RGB_List) == alignof(void*));
static_assert(offsetof(__RGB_List, count) == 0 && offsetof(__RGB_List, RGBs) == sizeof(void*));
// There is no padding between the curves: each is 16 bytes and 8-aligned, so Y sits at 16 and Z at
// 32.
static_assert(sizeof(__WeightSet) == 3 * sizeof(__SpectralCurve));
static_assert(offsetof(__WeightSet, Y) == sizeof(__SpectralCurve) &&
              offsetof(__WeightSet, Z) == 2 * sizeof(__SpectralCurve));
// Two 4-byte codes and then the name pointer, 16 bytes in all.
static_assert(sizeof(__IlluminantObserver) == 8 + sizeof(void*));
static_assert(offsetof(__IlluminantObserver, observer) == 4 &&
              offsetof(__IlluminantObserver, name) == 8);
// Same layout as the other lists, with entries one pointer width in.
static_assert(sizeof(__IlluminantObserver_List) == 2 * sizeof(void*));
static_assert(offsetof(__IlluminantObserver_List, entries) == sizeof(void*));

// --- Interfaces of both lists ----------------------------------------------------------------

inline constexpr IID IID_ICalibrateMonitor = make_guid("{A9BAB415-A93B-4EE2-BF7B-90ECCFBDDB58}");
inline constexpr IID IID_ILab_to_RGB = make_guid("{88AE7DE2-A4F4-45F8-9A50-B503B290B285}");
inline constexpr IID IID_IXYZ_to_RGB = make_guid("{CCFA1571-527C-4449-8381-68DA50F8450E}");
inline constexpr IID IID_IXYZs_to_RGBs = make_guid("{F5744E63-89CF-4D13-88E0-C63CA30543E8}");

// Slots 3 to 5, six in all with IUnknown's, which is the count the proxy table records.
// CalibrationStep reports through two BYTE out pointers, done and result.
struct ICalibrateMonitor : IUnknown {
    virtual HRESULT BeginCalibration(LONG device, LONG mode) = 0;
    virtual HRESULT SetTarget(LONG target, LONG value) = 0;
    virtual HRESULT CalibrationStep(LONG step, LONG value, BYTE* done, BYTE* result) = 0;
};

// One slot (3). It takes L, a and b as floats plus the white's pair and an adaptation flag, and
// gives 16-bit channels and an in-gamut flag.
struct ILab_to_RGB : IUnknown {
    virtual HRESULT TranslateLab(float L, float a, float b, ULONG illuminant, ULONG observer,
                                 char chromatic_adaptation, WORD* R, WORD* G, WORD* B,
                                 char* in_gamut) = 0;
};

// Slots 3 and 4. ITranslate_XYZ_to_MonitorRGB derives from this interface, so reordering or adding
// a method here shifts that interface's slots too, and both slot counts in the proxy tables.
struct IXYZ_to_RGB : IUnknown {
    // Under illuminant 1 and observer 1, without adaptation.
    virtual HRESULT TranslateXYZDefault(float X, float Y, float Z, WORD* R, WORD* G, WORD* B,
                                        char* in_gamut) = 0;
    // The same conversion as TranslateXYZDefault, but the caller chooses the white and the
    // adaptation.
    virtual HRESULT TranslateXYZ(float X, float Y, float Z, ULONG illuminant, ULONG observer,
                                 char chromatic_adaptation, WORD* R, WORD* G, WORD* B,
                                 char* in_gamut) = 0;
};

// In this interface's three slots, illuminant and observer are declared LONG rather than the ULONG
// used elsewhere. The declared type is part of the binding shape.
struct IXYZs_to_RGBs : IUnknown {
    virtual HRESULT TranslateFile(BSTR source, LONG illuminant, LONG observer,
                                  char chromatic_adaptation, char mark_in_black,
                                  BSTR destination) = 0;
    // Takes the same inputs as TranslateFile, but the result comes back as a callee-allocated
    // __RGB_List, whose RGBs array the caller frees before the list.
    virtual HRESULT TranslateFileToList(BSTR source, LONG illuminant, LONG observer,
                                        char chromatic_adaptation, char mark_in_black,
                                        __RGB_List** RGBs) = 0;
    // The input list stays owned by the caller, and the result is a new callee-allocated list.
    virtual HRESULT TranslateList(__XYZ_List* XYZs, LONG illuminant, LONG observer,
                                  char chromatic_adaptation, char mark_in_black,
                                  __RGB_List** RGBs) = 0;
};

// --- Interfaces of the Framework's list only ---------------------------------------------------

inline constexpr IID IID_IBackgroundColours = make_guid("{F0B3C434-E219-4776-90AF-F4C8A3E0BB41}");
inline constexpr IID IID_IChromaticAdaptation = make_guid("{C39CC397-EEFF-4788-BB11-48CDE2C5F4A9}");
inline constexpr IID IID_ICurveTranslations = make_guid("{0E250DD1-82B7-4D26-860B-3BF12290F6C5}");
inline constexpr IID IID_ICurveTranslations2 = make_guid("{D6C5C805-2AB3-46CF-BFBF-1D0737082F38}");
inline constexpr IID IID_IIlluminant = make_guid("{BBD84565-E4E0-4ABF-A69A-FFC6B96FBE50}");
inline constexpr IID IID_IIlluminant2 = make_guid("{641149D7-4DFB-464F-9116-7A24B577CB1E}");
inline constexpr IID IID_IIlluminant_Observer = make_guid("{DDAB70FE-4BE7-428C-B9AC-8BAFF9A43AC7}");
inline constexpr IID IID_IMonitorCalibrationData =
    make_guid("{B8784789-65ED-45E8-B92E-8FD8D56F88CD}");
inline constexpr IID IID_IObserver = make_guid("{E16A2DE2-8C6F-47F2-9DCA-8585DC229852}");
inline constexpr IID IID_IObserver2 = make_guid("{7603000E-95EC-4A6D-8829-388776850644}");
inline constexpr IID IID_IPrinterCalibrationData =
    make_guid("{EFBE96C2-C88A-4A42-B422-5CB41878DF71}");
inline constexpr IID IID_IThreadInfo = make_guid("{F5400AB5-879D-490B-86F4-223B817847D6}");
inline constexpr IID IID_ITranslateCoordinate = make_guid("{A0500E06-CA78-4E1D-A62B-9756B4880BA4}");
inline constexpr IID IID_ITranslateCoordinateToRGB =
    make_guid("{FE979A0D-CA26-4B3A-AB12-A5A558A5AC87}");
inline constexpr IID IID_ITranslate_XYZ_to_MonitorRGB =
    make_guid("{C89DB1B3-72EE-4E48-8F4F-978EC5D95098}");
inline constexpr IID IID_ITranslate_XYZ_to_PrinterRGB =
    make_guid("{A8EEC6E1-CD67-4D92-BC3F-3839DEEC1493}");
// The Framework service: colorimetry, devices and calibration.
inline constexpr CLSID CLSID_Framework = make_guid("{B6EDBED9-915E-4BA9-820B-C33ECC708EB0}");
inline constexpr IID IID_IWeights = make_guid("{BED516ED-D379-423D-BA2B-7030C7589437}");

// Five slots (3 to 7) of one shape. Each gives one background as 16-bit R, G and B for the given
// pair, adaptation flag and mark-in-black flag.
struct IBackgroundColours : IUnknown {
    virtual HRESULT MandSBackground(ULONG illuminant, ULONG observer, char chromatic_adaptation,
                                    char mark_in_black, WORD* R, WORD* G, WORD* B) = 0;
    virtual HRESULT MunsellN5Background(ULONG illuminant, ULONG observer, char chromatic_adaptation,
                                        char mark_in_black, WORD* R, WORD* G, WORD* B) = 0;
    virtual HRESULT MunsellN7Background(ULONG illuminant, ULONG observer, char chromatic_adaptation,
                                        char mark_in_black, WORD* R, WORD* G, WORD* B) = 0;
    virtual HRESULT WhiteBackground(ULONG illuminant, ULONG observer, char chromatic_adaptation,
                                    char mark_in_black, WORD* R, WORD* G, WORD* B) = 0;
    virtual HRESULT BlackBackground(ULONG illuminant, ULONG observer, char chromatic_adaptation,
                                    char mark_in_black, WORD* R, WORD* G, WORD* B) = 0;
};

// Slots 3 and 4. The adapted result is a callee-allocated __XYZ_coordinate.
struct IChromaticAdaptation : IUnknown {
    // Adapts from the white of (illuminant, observer) to the monitor white when `adapt` is set;
    // a copy of the input otherwise. The gamut-mode code travels with the request.
    virtual HRESULT AdaptXYZ(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer, char adapt,
                             LONG gamut_mode, __XYZ_coordinate** adapted) = 0;
    // Always adapts from the white of (illuminant, observer) to the monitor white.
    virtual HRESULT AdaptXYZToDevice(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                     __XYZ_coordinate** adapted) = 0;
};

// CurveToLab returns its result in an __XYZ_coordinate record, whose three floats sit at the same
// offsets as those of __Lab_coordinate.
struct ICurveTranslations : IUnknown {
    virtual HRESULT CurveToXYZ(__SpectralCurve* curve, ULONG illuminant, ULONG observer,
                               __XYZ_coordinate** XYZ) = 0;
    virtual HRESULT CurveToLab(__SpectralCurve* curve, ULONG illuminant, ULONG observer,
                               __XYZ_coordinate** Lab) = 0;
};

// Extends ICurveTranslations, so its own eight methods take slots 5 to 12, 13 slots in all, and
// the registry records ICurveTranslations as its base.
struct ICurveTranslations2 : ICurveTranslations {
    virtual HRESULT CurveToLCh(__SpectralCurve* curve, ULONG illuminant, ULONG observer,
                               __XYZ_coordinate** LCh) = 0;
    virtual HRESULT CurveToLuv(__SpectralCurve* curve, ULONG illuminant, ULONG observer,
                               __XYZ_coordinate** Luv) = 0;
    virtual HRESULT CurveToxyY(__SpectralCurve* curve, ULONG illuminant, ULONG observer,
                               __XYZ_coordinate** xyY) = 0;
    // The curve comes back callee-allocated together with its value array. The caller frees
    // curve->curve and then the record.
    virtual HRESULT XYZToCurve(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer, LONG method,
                               __SpectralCurve** curve) = 0;
    virtual HRESULT LabToCurve(__XYZ_coordinate* Lab, ULONG illuminant, ULONG observer, LONG method,
                               __SpectralCurve** curve) = 0;
    virtual HRESULT LChToCurve(__XYZ_coordinate* LCh, ULONG illuminant, ULONG observer, LONG method,
                               __SpectralCurve** curve) = 0;
    virtual HRESULT LuvToCurve(__XYZ_coordinate* Luv, ULONG illuminant, ULONG observer, LONG method,
                               __SpectralCurve** curve) = 0;
    virtual HRESULT xyYToCurve(__XYZ_coordinate* xyY, ULONG illuminant, ULONG observer, LONG method,
                               __SpectralCurve** curve) = 0;
};

// Six slots, 3 to 8. Name and PairName return BSTRs through their out pointers.
struct IIlluminant : IUnknown {
    virtual HRESULT Count(ULONG* count) = 0;
    virtual HRESULT IsIlluminant(ULONG illuminant, char* known) = 0;
    virtual HRESULT Name(ULONG illuminant, BSTR* name) = 0;
    virtual HRESULT PairName(ULONG illuminant, ULONG observer, BSTR* name) = 0;
    virtual HRESULT IsDaylight(ULONG illuminant, char* daylight) = 0;
    virtual HRESULT IlluminantCurve(ULONG illuminant, __SpectralCurve** curve) = 0;
};

// Adds one slot (9) after IIlluminant's, so IlluminantCodes is the tenth slot and the registered
// count is 10.
struct IIlluminant2 : IIlluminant {
    // Stores up to `n` known codes (as floats) in `codes` and the number of known codes in
    // `count`; the M&S 89 codes are included only when `with_MandS` is set.
    virtual HRESULT IlluminantCodes(LONG n, char with_MandS, LONG* count, float* codes) = 0;
};

// Slots 3 to 5, six in all.
struct IIlluminant_Observer : IUnknown {
    virtual HRESULT Pairs(__IlluminantObserver_List** pairs) = 0;
    // Takes a list that the caller owns.
    virtual HRESULT SetPairs(__IlluminantObserver_List* pairs) = 0;
    virtual HRESULT PairName(ULONG illuminant, ULONG observer, BSTR* name) = 0;
};

// Eight slots, 3 to 10, and every one of them takes the illuminant-observer pair.
struct IMonitorCalibrationData : IUnknown {
    virtual HRESULT IsCalibrated(ULONG illuminant, ULONG observer, char* calibrated) = 0;
    virtual HRESULT TimeOfLastCalibration(ULONG illuminant, ULONG observer, LONG* time) = 0;
    // In gamut after adaptation from the pair's white to the device white.
    virtual HRESULT IsAdaptedInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                     char* in_gamut) = 0;
    virtual HRESULT IsInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                              char* in_gamut) = 0;
    // Returns a callee-allocated RGB record, whose in_gamut field sits at offset 6.
    virtual HRESULT TranslateXYZRecord(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                       char adaptation_switch, LONG gamut_mode,
                                       __RGB_coordinate** RGB) = 0;
    virtual HRESULT TranslateRGBRecord(__RGB_coordinate* RGB, ULONG illuminant, ULONG observer,
                                       __XYZ_coordinate** XYZ) = 0;
    virtual HRESULT WhiteLuminance(ULONG illuminant, ULONG observer, float* luminance) = 0;
    // Reads the device description again (after a calibration made elsewhere).
    virtual HRESULT ReloadCalibration(ULONG illuminant, ULONG observer) = 0;
};

struct IObserver : IUnknown {
    virtual HRESULT Count(ULONG* count) = 0;
    virtual HRESULT IsObserver(ULONG observer, char* known) = 0;
    virtual HRESULT Name(ULONG observer, BSTR* name) = 0;
};

struct IObserver2 : IObserver {
    // Stores up to `n` known codes (as floats) in `codes` and the number of known codes in
    // `count`.
    virtual HRESULT ObserverCodes(LONG n, LONG* count, float* codes) = 0;
};

// Same order as the first six slots of IMonitorCalibrationData, except that TimeOfLastCalibration
// takes no pair. It has no WhiteLuminance or ReloadCalibration, so the count is 9 instead of 11.
struct IPrinterCalibrationData : IUnknown {
    virtual HRESULT IsCalibrated(ULONG illuminant, ULONG observer, char* calibrated) = 0;
    virtual HRESULT TimeOfLastCalibration(LONG* time) = 0;
    virtual HRESULT IsAdaptedInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                     char* in_gamut) = 0;
    virtual HRESULT IsInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                              char* in_gamut) = 0;
    virtual HRESULT TranslateXYZRecord(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                       char adaptation_switch, LONG gamut_mode,
                                       __RGB_coordinate** RGB) = 0;
    virtual HRESULT TranslateRGBRecord(__RGB_coordinate* RGB, ULONG illuminant, ULONG observer,
                                       __XYZ_coordinate** XYZ) = 0;
};

// One slot (3), four in all.
struct IThreadInfo : IUnknown {
    virtual HRESULT ThreadId(LONG* id) = 0;
};

// Twenty-five coordinate translations of three shapes: the shape of each slot is what is fixed;
// the names say which coordinates a slot takes and gives.
struct ITranslateCoordinate : IUnknown {
// Shape with the white's pair: three float inputs, the ULONG illuminant and observer, and three
// float outputs.
#define QUASPECT_TRANSLATE_WITH_WHITE(name)                                                        \
    virtual HRESULT name(float in_1, float in_2, float in_3, ULONG illuminant, ULONG observer,     \
                         float* out_1, float* out_2, float* out_3) = 0
// Shape without a white, used only by XYZ_to_xyY and xyY_to_XYZ.
#define QUASPECT_TRANSLATE_PLAIN(name)                                                             \
    virtual HRESULT name(float in_1, float in_2, float in_3, float* out_1, float* out_2,           \
                         float* out_3) = 0
// Shape with a source pair and a target pair, all four declared LONG, used by the five *_change
// slots.
#define QUASPECT_TRANSLATE_CHANGE(name)                                                            \
    virtual HRESULT name(float in_1, float in_2, float in_3, LONG source_illuminant,               \
                         LONG source_observer, LONG target_illuminant, LONG target_observer,       \
                         float* out_1, float* out_2, float* out_3) = 0
    // Each expansion adds one pure-virtual slot in order, so the 25 lines give slots 3 to 27 and
    // the registered count of 28. Moving a line renumbers every later slot.
    QUASPECT_TRANSLATE_WITH_WHITE(XYZ_to_Lab);       // 3
    QUASPECT_TRANSLATE_WITH_WHITE(Lab_to_XYZ);       // 4
    QUASPECT_TRANSLATE_WITH_WHITE(XYZ_to_LCh);       // 5
    QUASPECT_TRANSLATE_WITH_WHITE(LCh_to_XYZ);       // 6
    QUASPECT_TRANSLATE_WITH_WHITE(XYZ_to_Luv);       // 7
    QUASPECT_TRANSLATE_PLAIN(XYZ_to_xyY);            // 8
    QUASPECT_TRANSLATE_WITH_WHITE(Luv_to_XYZ);       // 9
    QUASPECT_TRANSLATE_WITH_WHITE(XYZ_to_HunterLab); // 10
    QUASPECT_TRANSLATE_PLAIN(xyY_to_XYZ);            // 11
    QUASPECT_TRANSLATE_WITH_WHITE(HunterLab_to_XYZ); // 12
    QUASPECT_TRANSLATE_WITH_WHITE(Lab_to_LCh);       // 13
    QUASPECT_TRANSLATE_WITH_WHITE(LCh_to_Lab);       // 14
    QUASPECT_TRANSLATE_WITH_WHITE(Lab_to_Luv);       // 15
    QUASPECT_TRANSLATE_WITH_WHITE(Luv_to_Lab);       // 16
    QUASPECT_TRANSLATE_WITH_WHITE(Lab_to_HunterLab); // 17
    QUASPECT_TRANSLATE_WITH_WHITE(HunterLab_to_Lab); // 18
    QUASPECT_TRANSLATE_WITH_WHITE(LCh_to_Luv);       // 19
    QUASPECT_TRANSLATE_WITH_WHITE(Luv_to_LCh);       // 20
    QUASPECT_TRANSLATE_WITH_WHITE(xyY_to_Lab);       // 21
    QUASPECT_TRANSLATE_WITH_WHITE(Lab_to_xyY);       // 22
    QUASPECT_TRANSLATE_CHANGE(XYZ_change);           // 23
    QUASPECT_TRANSLATE_CHANGE(Lab_change);           // 24
    QUASPECT_TRANSLATE_CHANGE(LCh_change);           // 25
    QUASPECT_TRANSLATE_CHANGE(Luv_change);           // 26
    QUASPECT_TRANSLATE_CHANGE(xyY_change);           // 27
#undef QUASPECT_TRANSLATE_WITH_WHITE
#undef QUASPECT_TRANSLATE_PLAIN
#undef QUASPECT_TRANSLATE_CHANGE
};

// One shape for all five slots. In go the white's pair, an adaptation flag and a LONG gamut-mode
// code; out come 16-bit channels and an in-gamut flag.
struct ITranslateCoordinateToRGB : IUnknown {
#define QUASPECT_TRANSLATE_TO_RGB(name)                                                            \
    virtual HRESULT name(float in_1, float in_2, float in_3, ULONG illuminant, ULONG observer,     \
                         char chromatic_adaptation, LONG gamut_mode, WORD* R, WORD* G, WORD* B,    \
                         char* in_gamut) = 0
    // Slots 3 to 7, eight in all.
    QUASPECT_TRANSLATE_TO_RGB(XYZ_to_RGB); // 3
    QUASPECT_TRANSLATE_TO_RGB(Lab_to_RGB); // 4
    QUASPECT_TRANSLATE_TO_RGB(LCh_to_RGB); // 5
    QUASPECT_TRANSLATE_TO_RGB(Luv_to_RGB); // 6
    QUASPECT_TRANSLATE_TO_RGB(xyY_to_RGB); // 7
#undef QUASPECT_TRANSLATE_TO_RGB
};

// Inherits the two methods of IXYZ_to_RGB, so TranslateXYZList is slot 5 and the registered count
// is 6.
struct ITranslate_XYZ_to_MonitorRGB : IXYZ_to_RGB {
    virtual HRESULT TranslateXYZList(__XYZ_List* XYZs, ULONG illuminant, ULONG observer,
                                     char chromatic_adaptation, char mark_in_black,
                                     __RGB_List** RGBs) = 0;
};

// Same TranslateXYZList signature as the monitor interface, but it derives directly from IUnknown,
// so here it is slot 3. The two vtables are not interchangeable.
struct ITranslate_XYZ_to_PrinterRGB : IUnknown {
    virtual HRESULT TranslateXYZList(__XYZ_List* XYZs, ULONG illuminant, ULONG observer,
                                     char chromatic_adaptation, char mark_in_black,
                                     __RGB_List** RGBs) = 0;
};

// Seven slots, 3 to 9.
struct IWeights : IUnknown {
    virtual HRESULT WeightsExist(ULONG illuminant, ULONG observer, char bandpass_corrected,
                                 char* exists) = 0;
    // The Y weights, whose sum is the white's luminance before scaling.
    virtual HRESULT WeightCurve(ULONG illuminant, ULONG observer, char bandpass_corrected,
                                __SpectralCurve** curve) = 0;
    // The callee allocates the XYZ record of the pair's white.
    virtual HRESULT WhitePoint(ULONG illuminant, ULONG observer, __XYZ_coordinate** XYZ) = 0;
    // x, y and z of the white.
    virtual HRESULT WhiteChromaticity(ULONG illuminant, ULONG observer, __XYZ_coordinate** xyz) = 0;
    // The white and its chromaticity as the weights for that wavelength step give them.
    virtual HRESULT WhitePointForStep(ULONG illuminant, ULONG observer, LONG step,
                                      __XYZ_coordinate** XYZ) = 0;
    virtual HRESULT WhiteChromaticityForStep(ULONG illuminant, ULONG observer, LONG step,
                                             __XYZ_coordinate** xyz) = 0;
    // Takes bandpass_corrected and a wavelength step together, where WeightCurve and
    // WhitePointForStep each take only one of the two.
    virtual HRESULT WeightSet(ULONG illuminant, ULONG observer, char bandpass_corrected, LONG step,
                              __WeightSet** weights) = 0;
};

// --- Interfaces of the converter's list only ---------------------------------------------------

inline constexpr IID IID_IMonitorCalibration = make_guid("{E555756F-7000-4DBB-B7D1-C3DDC12B793C}");
inline constexpr IID IID_IMonitorCalibrationZephylOnly =
    make_guid("{B8802908-F858-4192-A8A9-4BD2E41969E0}");
inline constexpr IID IID_IXYZ_to_RGB2 = make_guid("{B8B1D873-9381-40DB-8386-A734939775CD}");

// Not in framework_list: this interface and the two after it are not registered by the Framework's
// module.
struct IMonitorCalibration : IUnknown {
    virtual HRESULT Calibrate() = 0;
};

// Calibrate plus a slot 4 that reports through two BYTE out pointers.
struct IMonitorCalibrationZephylOnly : IUnknown {
    virtual HRESULT Calibrate() = 0;
    virtual HRESULT CalibrationState(BYTE* calibrated, BYTE* result) = 0;
};

// Same method names as IXYZ_to_RGB, but with BYTE flags in place of char and no inheritance from
// it, so it has its own identifier.
struct IXYZ_to_RGB2 : IUnknown {
    virtual HRESULT TranslateXYZDefault(float X, float Y, float Z, WORD* R, WORD* G, WORD* B,
                                        BYTE* in_gamut) = 0;
    virtual HRESULT TranslateXYZ(float X, float Y, float Z, ULONG illuminant, ULONG observer,
                                 BYTE chromatic_adaptation, WORD* R, WORD* G, WORD* B,
                                 BYTE* in_gamut) = 0;
};
