/*
 * Wraps the Framework component's interfaces in plain functions that hold process-wide interface
 * pointers. Four service interfaces come from four separate creations, each paired with its own
 * thread initialisation. The monitor translation interface comes from one creation, and its
 * calibration and printer interfaces are queried from that same object. Start functions do nothing
 * when already started and undo partial work on failure; stop functions release in reverse order.
 * Device calls pick the printer or the monitor interface by printer_mode. Results are returned in
 * task memory, copied into values and freed here.
 */
#include "toolbox/environment/framework_client.h"

#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/error_info.h"
#include "platform/task_memory.h"
#include "toolbox/foundation/error.h"

#include <cstdio>
#include <memory>

namespace {

// The process-wide connection. Unguarded: callers make one call at a time.
struct framework_state {
    // Service pointers: the illuminant one doubles as the "services started" flag, and each is
    // null when not connected.
    IIlluminant2* illuminant = nullptr;
    IObserver2* observer = nullptr;
    IWeights* weights = nullptr;
    IChromaticAdaptation* adaptation = nullptr;
    // The thread initialisation made before each creation, ended on the thread that made it.
    com_thread_initialisation illuminant_com, observer_com, weights_com, adaptation_com,
        translation_com;

    // monitor is the created object and the "translation started" flag; the other three are
    // queried from it and share translation_com.
    ITranslate_XYZ_to_MonitorRGB* monitor = nullptr;
    IMonitorCalibrationData* monitor_data = nullptr;
    IPrinterCalibrationData* printer_data = nullptr;
    ITranslate_XYZ_to_PrinterRGB* printer = nullptr;

    // Reset to false on every translation start and stop.
    bool printer_mode = false;
};

framework_state state;

std::string hex(HRESULT hr) {
    char text[16];
    // A 16-byte buffer fits the 10 characters of "0x" and eight hex digits plus the terminator;
    // for example E_FAIL prints as 0x80004005.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

template <class Interface> void release(Interface*& pointer) {
    // Nulling after Release makes a second release of the same pointer do nothing.
    if (pointer) {
        pointer->Release();
        pointer = nullptr;
    }
}

// Releases one service and ends the thread initialisation that preceded its creation.
template <class Interface>
void release_service(Interface*& pointer, com_thread_initialisation& initialisation) {
    // Ends the initialisation only when a pointer was held. A creation that failed has already
    // ended its own, so start and stop calls stay balanced.
    if (pointer) {
        release(pointer);
        initialisation.end();
    }
}

// CoInitialize, then an instance of the Framework with `iid`; an error when it fails (the
// thread's initialisation is ended again, so that starts and stops stay balanced).
template <class Interface>
Interface* create(const char* function, const IID& iid, const char* interface_name,
                  com_thread_initialisation& initialisation) {
    initialisation.begin();
    void* object = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_Framework, nullptr, CLSCTX_INPROC_SERVER, iid, &object);
    // A null object with a success code is treated as a failure too.
    if (FAILED(hr) || !object) {
        // The Framework's own description of the failure, when it left one.
        std::string cause;
        IErrorInfo* info = nullptr;
        // GetErrorInfo answers S_OK only when an error object is waiting; S_FALSE leaves the cause
        // empty and the message without a colon.
        if (GetErrorInfo(0, &info) == S_OK) {
            bstr_holder description;
            info->GetDescription(description.out());
            cause = description.utf8();
            info->Release();
        }
        // Ends the thread initialisation before reporting, so the caller's stop does not end it a
        // second time.
        initialisation.end();
        error__report(function, std::string("the Framework component cannot be created with ") +
                                    interface_name + " (" + hex(hr) + ")" +
                                    (cause.empty() ? "" : ": " + cause));
    }
    return static_cast<Interface*>(object);
}

template <class Interface>
Interface* query(const char* function, IUnknown* object, const IID& iid,
                 const char* interface_name) {
    void* found = nullptr;
    // The queried interface is added to object's reference count and must be released separately,
    // which stop_translation does.
    const HRESULT hr = object->QueryInterface(iid, &found);
    if (FAILED(hr) || !found)
        error__report(function, std::string("the Framework component does not offer ") +
                                    interface_name + " (" + hex(hr) + ")");
    return static_cast<Interface*>(found);
}

void require(bool connected, const char* function) {
    if (!connected)
        error__report(function, "the Framework component is not connected");
}

void check(HRESULT hr, const void* result, const char* function, const char* what) {
    // Treats a null result as a failure even when hr succeeded; the code is printed in hex.
    if (FAILED(hr) || !result)
        error__report(function,
                      std::string("the Framework failed to answer ") + what + " (" + hex(hr) + ")");
}

// Takes an out record from the task allocator.
template <class T> T take(T* record) {
    // Copies the record out before freeing it, so the returned value does not depend on task
    // memory.
    T value = *record;
    CoTaskMemFree(record);
    return value;
}

framework_triple triple(const __XYZ_coordinate& p) {
    return {p.X, p.Y, p.Z};
}

std::string name_or_unknown(HRESULT hr, BSTR name) {
    // The name is freed on every path; SysFreeString accepts null, so a failed call with no name
    // is also handled.
    std::string text = SUCCEEDED(hr) && name ? bstr_to_utf8(name) : "Unknown";
    SysFreeString(name);
    return text;
}

framework_weight_curve take_curve(__SpectralCurve& curve) {
    framework_weight_curve out;
    out.first = curve.first;
    out.step = curve.step_size;
    // A null curve gives an empty value list while first and step are still copied. Nulling the
    // pointer afterwards keeps a second take from freeing it again.
    if (curve.curve)
        out.values.assign(curve.curve, curve.curve + curve.points);
    CoTaskMemFree(curve.curve);
    curve.curve = nullptr;
    return out;
}

} // namespace

void framework__start_services() {
    // A repeated start is a no-op while the illuminant service is held.
    if (framework__services_started())
        return;
    try {
        state.illuminant = create<IIlluminant2>("framework__start_services", IID_IIlluminant2,
                                                "IIlluminant2", state.illuminant_com);
        state.observer = create<IObserver2>("framework__start_services", IID_IObserver2,
                                            "IObserver2", state.observer_com);
        state.weights = create<IWeights>("framework__start_services", IID_IWeights, "IWeights",
                                         state.weights_com);
        state.adaptation =
            create<IChromaticAdaptation>("framework__start_services", IID_IChromaticAdaptation,
                                         "IChromaticAdaptation", state.adaptation_com);
    } catch (...) {
        // Releases whichever services were created before the failing one and rethrows; services
        // not yet created are null and skipped.
        framework__stop_services();
        throw;
    }
}

void framework__stop_services() {
    release_service(state.adaptation, state.adaptation_com);
    release_service(state.weights, state.weights_com);
    release_service(state.observer, state.observer_com);
    release_service(state.illuminant, state.illuminant_com);
}

void framework__start_translation() {
    if (framework__translation_started())
        return;
    // Cleared before creation, so every fresh translation start begins in monitor mode.
    state.printer_mode = false;
    state.monitor = create<ITranslate_XYZ_to_MonitorRGB>(
        "framework__start_translation", IID_ITranslate_XYZ_to_MonitorRGB,
        "ITranslate_XYZ_to_MonitorRGB", state.translation_com);
    try {
        state.monitor_data =
            query<IMonitorCalibrationData>("framework__start_translation", state.monitor,
                                           IID_IMonitorCalibrationData, "IMonitorCalibrationData");
        state.printer_data =
            query<IPrinterCalibrationData>("framework__start_translation", state.monitor,
                                           IID_IPrinterCalibrationData, "IPrinterCalibrationData");
        state.printer = query<ITranslate_XYZ_to_PrinterRGB>(
            "framework__start_translation", state.monitor, IID_ITranslate_XYZ_to_PrinterRGB,
            "ITranslate_XYZ_to_PrinterRGB");
    } catch (...) {
        // Releases the monitor object and any interfaces queried so far, ends translation_com and
        // rethrows.
        framework__stop_translation();
        throw;
    }
}

void framework__stop_translation() {
    // Without the monitor object nothing was started, so translation_com is left untouched.
    if (!state.monitor)
        return;
    // The queried interfaces are released before the object they came from.
    release(state.printer);
    release(state.printer_data);
    release(state.monitor_data);
    release(state.monitor);
    state.translation_com.end();
    state.printer_mode = false;
}

void framework__start() {
    framework__start_services();
    try {
        framework__start_translation();
    } catch (...) {
        // A failed translation start also drops the services, so framework__start leaves nothing
        // half connected.
        framework__stop_services();
        throw;
    }
}

void framework__stop() {
    framework__stop_translation();
    framework__stop_services();
}

bool framework__services_started() {
    return state.illuminant != nullptr;
}
bool framework__translation_started() {
    return state.monitor != nullptr;
}

void framework__set_printer(bool printer) {
    state.printer_mode = printer;
}
bool framework__printer() {
    return state.printer_mode;
}

bool framework__illuminant_is_valid(ULONG illuminant) {
    char known = 0;
    // A missing service or a failing call leaves known at 0, which reads as "not a known
    // illuminant".
    if (state.illuminant)
        state.illuminant->IsIlluminant(illuminant, &known);
    return known != 0;
}

bool framework__observer_is_valid(ULONG observer) {
    char known = 0;
    if (state.observer)
        state.observer->IsObserver(observer, &known);
    return known != 0;
}

std::string framework__illuminant_name(ULONG illuminant) {
    BSTR name = nullptr;
    const HRESULT hr = state.illuminant ? state.illuminant->Name(illuminant, &name) : E_FAIL;
    return name_or_unknown(hr, name);
}

std::string framework__illuminant_pair_name(ULONG illuminant, ULONG observer) {
    BSTR name = nullptr;
    const HRESULT hr =
        state.illuminant ? state.illuminant->PairName(illuminant, observer, &name) : E_FAIL;
    return name_or_unknown(hr, name);
}

ULONG framework__illuminant_count() {
    ULONG count = 0;
    if (state.illuminant)
        state.illuminant->Count(&count);
    return count;
}

std::vector<ULONG> framework__illuminant_list(bool with_MandS) {
    require(state.illuminant, "framework__illuminant_list");
    LONG count = 0;
    // First call with zero capacity and a null buffer asks only for the count. The buffer is then
    // sized from it, with negative counts clamped to zero, and filled by a second call. The codes
    // arrive as floats and are converted to ULONG.
    state.illuminant->IlluminantCodes(0, with_MandS, &count, nullptr);
    // A zero count skips the second call and yields an empty list.
    std::vector<float> codes(static_cast<std::size_t>(std::max<LONG>(count, 0)));
    LONG stored = 0;
    if (!codes.empty())
        state.illuminant->IlluminantCodes(count, with_MandS, &stored, codes.data());
    return std::vector<ULONG>(codes.begin(), codes.end());
}

std::string framework__observer_name(ULONG observer) {
    BSTR name = nullptr;
    const HRESULT hr = state.observer ? state.observer->Name(observer, &name) : E_FAIL;
    return name_or_unknown(hr, name);
}

ULONG framework__observer_count() {
    ULONG count = 0;
    if (state.observer)
        state.observer->Count(&count);
    return count;
}

std::vector<ULONG> framework__observer_list() {
    require(state.observer, "framework__observer_list");
    LONG count = 0;
    // Same two-call pattern as the illuminant list: count first, then the codes.
    state.observer->ObserverCodes(0, &count, nullptr);
    std::vector<float> codes(static_cast<std::size_t>(std::max<LONG>(count, 0)));
    LONG stored = 0;
    if (!codes.empty())
        state.observer->ObserverCodes(count, &stored, codes.data());
    return std::vector<ULONG>(codes.begin(), codes.end());
}

framework_triple framework__reference_white(ULONG illuminant, ULONG observer) {
    require(state.weights, "framework__reference_white");
    __XYZ_coordinate* white = nullptr;
    // WhitePoint allocates the record in task memory; take copies and frees it.
    const HRESULT hr = state.weights->WhitePoint(illuminant, observer, &white);
    check(hr, white, "framework__reference_white", "a reference white");
    return triple(take(white));
}

framework_triple framework__white_chromaticity(ULONG illuminant, ULONG observer) {
    require(state.weights, "framework__white_chromaticity");
    __XYZ_coordinate* white = nullptr;
    const HRESULT hr = state.weights->WhiteChromaticity(illuminant, observer, &white);
    check(hr, white, "framework__white_chromaticity", "a white chromaticity");
    return triple(take(white));
}

framework_triple framework__reference_white_for_step(ULONG illuminant, ULONG observer, int step) {
    require(state.weights, "framework__reference_white_for_step");
    __XYZ_coordinate* white = nullptr;
    const HRESULT hr = state.weights->WhitePointForStep(illuminant, observer, step, &white);
    check(hr, white, "framework__reference_white_for_step", "a reference white");
    return triple(take(white));
}

framework_weight_set framework__weight_set(ULONG illuminant, ULONG observer,
                                           bool bandpass_corrected, int step) {
    require(state.weights, "framework__weight_set");
    __WeightSet* set = nullptr;
    const HRESULT hr =
        state.weights->WeightSet(illuminant, observer, bandpass_corrected, step, &set);
    check(hr, set, "framework__weight_set", "a weight set");
    framework_weight_set out;
    out.X = take_curve(set->X);
    out.Y = take_curve(set->Y);
    out.Z = take_curve(set->Z);
    CoTaskMemFree(set);
    return out;
}

__XYZ_coordinate framework__adapt(const __XYZ_coordinate& XYZ, ULONG illuminant, ULONG observer,
                                  bool adaptation_switch, int gamut_mode) {
    require(state.adaptation, "framework__adapt");
    __XYZ_coordinate in = XYZ;
    __XYZ_coordinate* adapted = nullptr;
    // The input is copied because the interface takes a non-const pointer.
    const HRESULT hr = state.adaptation->AdaptXYZ(&in, illuminant, observer, adaptation_switch,
                                                  gamut_mode, &adapted);
    check(hr, adapted, "framework__adapt", "a chromatic adaptation");
    return take(adapted);
}

bool framework__is_calibrated(ULONG illuminant, ULONG observer) {
    // All device functions require the monitor object, even in printer mode, because the printer
    // interfaces exist only when it does.
    require(state.monitor, "framework__is_calibrated");
    char calibrated = 0;
    // With the printer flag set the printer calibration data answers; otherwise the monitor's
    // does.
    if (state.printer_mode)
        state.printer_data->IsCalibrated(illuminant, observer, &calibrated);
    else
        state.monitor_data->IsCalibrated(illuminant, observer, &calibrated);
    return calibrated != 0;
}

std::int32_t framework__time_of_last_calibration(ULONG illuminant, ULONG observer) {
    require(state.monitor, "framework__time_of_last_calibration");
    LONG time = 0;
    if (state.printer_mode)
        state.printer_data->TimeOfLastCalibration(&time);
    else
        state.monitor_data->TimeOfLastCalibration(illuminant, observer, &time);
    return time;
}

float framework__white_luminance(ULONG illuminant, ULONG observer) {
    require(state.monitor, "framework__white_luminance");
    if (state.printer_mode)
        return 100.0f;
    float luminance = 100.0f;
    state.monitor_data->WhiteLuminance(illuminant, observer, &luminance);
    return luminance;
}

bool framework__is_in_gamut(const __XYZ_coordinate& XYZ, ULONG illuminant, ULONG observer) {
    require(state.monitor, "framework__is_in_gamut");
    __XYZ_coordinate in = XYZ;
    char in_gamut = 0;
    if (state.printer_mode)
        state.printer_data->IsInGamut(&in, illuminant, observer, &in_gamut);
    else
        state.monitor_data->IsInGamut(&in, illuminant, observer, &in_gamut);
    return in_gamut != 0;
}

__RGB_coordinate framework__translate_XYZ_record(const __XYZ_coordinate& XYZ, ULONG illuminant,
                                                 ULONG observer, bool adaptation_switch,
                                                 int gamut_mode) {
    require(state.monitor, "framework__translate_XYZ_record");
    __XYZ_coordinate in = XYZ;
    __RGB_coordinate* RGB = nullptr;
    // The same arguments go to either calibration interface; only the target changes with the
    // flag.
    const HRESULT hr = state.printer_mode
                           ? state.printer_data->TranslateXYZRecord(
                                 &in, illuminant, observer, adaptation_switch, gamut_mode, &RGB)
                           : state.monitor_data->TranslateXYZRecord(
                                 &in, illuminant, observer, adaptation_switch, gamut_mode, &RGB);
    check(hr, RGB, "framework__translate_XYZ_record", "a device translation");
    return take(RGB);
}

__XYZ_coordinate framework__translate_RGB_record(const __RGB_coordinate& RGB, ULONG illuminant,
                                                 ULONG observer) {
    require(state.monitor, "framework__translate_RGB_record");
    __RGB_coordinate in = RGB;
    __XYZ_coordinate* XYZ = nullptr;
    const HRESULT hr =
        state.printer_mode
            ? state.printer_data->TranslateRGBRecord(&in, illuminant, observer, &XYZ)
            : state.monitor_data->TranslateRGBRecord(&in, illuminant, observer, &XYZ);
    check(hr, XYZ, "framework__translate_RGB_record", "a device translation");
    return take(XYZ);
}

__RGB_coordinate framework__translate_XYZ(const __XYZ_coordinate& XYZ, ULONG illuminant,
                                          ULONG observer, bool chromatic_adaptation,
                                          int gamut_mode) {
    require(state.monitor, "framework__translate_XYZ");
    // In printer mode the colour is translated as a record and its in-gamut mark is replaced by a
    // separate IsInGamut answer, 1 or 0.
    if (state.printer_mode) {
        __RGB_coordinate out = framework__translate_XYZ_record(XYZ, illuminant, observer,
                                                               chromatic_adaptation, gamut_mode);
        out.in_gamut = framework__is_in_gamut(XYZ, illuminant, observer) ? 1 : 0;
        return out;
    }
    __RGB_coordinate out{};
    const HRESULT hr =
        state.monitor->TranslateXYZ(XYZ.X, XYZ.Y, XYZ.Z, illuminant, observer, chromatic_adaptation,
                                    &out.R, &out.G, &out.B, &out.in_gamut);
    // out's address is never null, so only hr decides here.
    check(hr, &out, "framework__translate_XYZ", "a device translation");
    return out;
}

std::vector<__RGB_coordinate> framework__translate_XYZ_list(std::span<const __XYZ_coordinate> XYZs,
                                                            ULONG illuminant, ULONG observer,
                                                            bool chromatic_adaptation,
                                                            bool mark_in_black) {
    require(state.monitor, "framework__translate_XYZ_list");
    // The list crosses in task memory, owned by the side that made it.
    std::unique_ptr<__XYZ_coordinate, decltype(&CoTaskMemFree)> array(nullptr, &CoTaskMemFree);
    // An empty span leaves the array null and sends a list with count 0.
    if (!XYZs.empty()) {
        // The copy is made in task memory because the interface receives the list through that
        // allocator.
        array.reset(static_cast<__XYZ_coordinate*>(CoTaskMemAlloc(XYZs.size_bytes())));
        if (!array)
            error__report("framework__translate_XYZ_list", "out of memory");
        std::copy(XYZs.begin(), XYZs.end(), array.get());
    }
    __XYZ_List list{static_cast<ULONG>(XYZs.size()), array.get()};
    __RGB_List* result = nullptr;
    const HRESULT hr =
        state.printer_mode
            ? state.printer->TranslateXYZList(&list, illuminant, observer, chromatic_adaptation,
                                              mark_in_black, &result)
            : state.monitor->TranslateXYZList(&list, illuminant, observer, chromatic_adaptation,
                                              mark_in_black, &result);
    check(hr, result, "framework__translate_XYZ_list", "a list translation");
    std::vector<__RGB_coordinate> out;
    // A null RGB array gives an empty result, which then fails the length check unless the input
    // was empty too.
    if (result->RGBs)
        out.assign(result->RGBs, result->RGBs + result->count);
    // Both the array and the list record are freed before the length is checked, so the check
    // cannot leak them.
    CoTaskMemFree(result->RGBs);
    CoTaskMemFree(result);
    // The result must have exactly one record per input XYZ, in order.
    if (out.size() != XYZs.size())
        error__report("framework__translate_XYZ_list",
                      "the Framework answered a list of another length");
    return out;
}
