#pragma once

// The library's connection to the Framework component: one instance for the monitor and printer
// translations and calibration data, separate instances for the illuminant, observer, weights
// and chromatic-adaptation services, all process-wide, and the process-wide printer flag that
// sends every device query to the printer instead of the monitor.
//
// The wrappers below are the library's only way to the Framework. Calls whose answer the
// library cannot do without (whites, weight sets, device translations) raise an error through
// error__report when the Framework fails them; validity tests read a failure as "not known" and
// name queries as "Unknown".

#include "marshalling/interface_definitions.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Connects the colour-model services in the order IIlluminant2, IObserver2, IWeights,
// IChromaticAdaptation, each creation preceded by CoInitialize. A failing creation releases
// what was connected and raises an error.
void framework__start_services();
// Releases them in the reverse order, each release followed by CoUninitialize.
void framework__stop_services();

// Connects the device interfaces: one instance created for ITranslate_XYZ_to_MonitorRGB (after
// CoInitialize), queried for IMonitorCalibrationData, IPrinterCalibrationData and
// ITranslate_XYZ_to_PrinterRGB. Clears the printer flag.
void framework__start_translation();
// Releases the device interfaces and ends the thread's component initialisation.
void framework__stop_translation();

// Both of the above, services first; stop in the reverse order.
void framework__start();
void framework__stop();

bool framework__services_started();
bool framework__translation_started();

// The printer flag: false at start; while true, device queries go to the printer.
void framework__set_printer(bool printer);
bool framework__printer();

// --- Illuminants and observers ----------------------------------------------------------------
bool framework__illuminant_is_valid(ULONG illuminant);
bool framework__observer_is_valid(ULONG observer);
std::string framework__illuminant_name(ULONG illuminant);
std::string framework__illuminant_pair_name(ULONG illuminant, ULONG observer);
ULONG framework__illuminant_count();
std::vector<ULONG> framework__illuminant_list(bool with_MandS);
std::string framework__observer_name(ULONG observer);
ULONG framework__observer_count();
std::vector<ULONG> framework__observer_list();

// --- Whites and weights ---------------------------------------------------------------------
using framework_triple = std::array<float, 3>;

// X, Y, Z of the white of the pair, Y = 100.
framework_triple framework__reference_white(ULONG illuminant, ULONG observer);
// x, y, z of that white.
framework_triple framework__white_chromaticity(ULONG illuminant, ULONG observer);
// The white that matches the weights of a wavelength step.
framework_triple framework__reference_white_for_step(ULONG illuminant, ULONG observer, int step);

struct framework_weight_curve {
    int first = 0; // nm
    int step = 0;  // nm
    std::vector<float> values;
};
struct framework_weight_set {
    framework_weight_curve X, Y, Z;
};
framework_weight_set framework__weight_set(ULONG illuminant, ULONG observer,
                                           bool bandpass_corrected, int step);

// --- Chromatic adaptation ---------------------------------------------------------------------
// IChromaticAdaptation slot 3: adapts to the device white when the switch is on.
__XYZ_coordinate framework__adapt(const __XYZ_coordinate& XYZ, ULONG illuminant, ULONG observer,
                                  bool adaptation_switch, int gamut_mode);

// --- Devices (monitor, or printer while the flag is set)
// ------------------------------------------
bool framework__is_calibrated(ULONG illuminant, ULONG observer);
std::int32_t framework__time_of_last_calibration(ULONG illuminant, ULONG observer);
// 100 in printer mode.
float framework__white_luminance(ULONG illuminant, ULONG observer);
bool framework__is_in_gamut(const __XYZ_coordinate& XYZ, ULONG illuminant, ULONG observer);
__RGB_coordinate framework__translate_XYZ_record(const __XYZ_coordinate& XYZ, ULONG illuminant,
                                                 ULONG observer, bool adaptation_switch,
                                                 int gamut_mode);
__XYZ_coordinate framework__translate_RGB_record(const __RGB_coordinate& RGB, ULONG illuminant,
                                                 ULONG observer);
// One colour: the monitor's TranslateXYZ, or in printer mode TranslateXYZRecord with the flag
// and gamut-mode code followed by IsInGamut.
__RGB_coordinate framework__translate_XYZ(const __XYZ_coordinate& XYZ, ULONG illuminant,
                                          ULONG observer, bool chromatic_adaptation,
                                          int gamut_mode);
// The list translation: one record per XYZ, in order. The list crosses in task memory.
std::vector<__RGB_coordinate> framework__translate_XYZ_list(std::span<const __XYZ_coordinate> XYZs,
                                                            ULONG illuminant, ULONG observer,
                                                            bool chromatic_adaptation,
                                                            bool mark_in_black);
