// CorvantixQUASPECT_Framework: illuminants, observers, weights, chromatic adaptation and the
// calibrated monitor and printer translations, as one class with one object per creation.
// Each interface is a part of the object that forwards IUnknown to it, so that interfaces with
// methods of the same name (the monitor's and the printer's) stay apart.

#include "marshalling/interface_definitions.h"
#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/module_path.h"
#include "platform/registrar.h"
#include "platform/server.h"
#include "platform/task_memory.h"
#include "services/framework/device.h"
#include "services/framework/service_error.h"
#include "services/framework/spectral_data.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

namespace {

using namespace framework;

// One count for the whole module: each framework_object locks it in its constructor and unlocks it
// in its destructor, and the class factory is handed it as well, so DllCanUnloadNow refuses while
// any object lives.
module_lock_count module_locks;

// The failure's description for the caller, as the thread's error information.
void leave_error_info(const std::string& message) {
    ICreateErrorInfo* create = nullptr;
    // When no error object can be created, the failure still returns its HRESULT to the caller,
    // only without a description.
    if (FAILED(CreateErrorInfo(&create)))
        return;
    std::u16string description = utf8_to_utf16(message);
    // The GUID names this class as the source, so a caller reading the thread's error information
    // can tell which server set it.
    create->SetGUID(CLSID_Framework);
    create->SetDescription(description.data());
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        // SetErrorInfo keeps its own reference to the error object, so both of this function's
        // references are released: info here, then create.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

// Interface methods never let an exception escape.
template <class F> HRESULT guarded(F&& body) {
    // A std::bad_alloc becomes E_OUTOFMEMORY with no error information. A service_error is passed
    // to report and left as the thread's description before E_FAIL. Any other exception gives a
    // bare E_FAIL. Callers check their pointer arguments before calling guarded, so those failures
    // return E_POINTER or E_INVALIDARG without touching the error information.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const service_error& error) {
        report(error.what());
        leave_error_info(error.what());
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// Copies one record into memory from the COM task allocator, which the caller frees with
// CoTaskMemFree. When allocation fails, *out is null, so nothing is left to free. The plain
// assignment into raw memory relies on T being a plain record.
template <class T> HRESULT task_record(T** out, const T& value) {
    *out = static_cast<T*>(CoTaskMemAlloc(sizeof(T)));
    if (!*out)
        return E_OUTOFMEMORY;
    **out = value;
    return S_OK;
}

// Every method that reads weights, whites or adaptation checks the pair with this first, and
// answers E_INVALIDARG for an unknown code.
bool known_pair(ULONG illuminant, ULONG observer) {
    return find_illuminant(illuminant) && find_observer(observer);
}

vector3 to_vector(const __XYZ_coordinate& p) {
    return {p.X, p.Y, p.Z};
}
// Narrows to float, the precision of the interface records.
__XYZ_coordinate to_record(const vector3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Bradford from the white of the pair (Y = 100) to the device white.
matrix3 adaptation_to(const device& target, ULONG illuminant, ULONG observer) {
    // The pair's weights are looked up on each call, so the matrix follows whichever device, and
    // whichever white, is passed in. A Bradford transform maps the source white exactly onto the
    // target white.
    return bradford(spectral_data::get().weights(illuminant, observer).white, target.white());
}

// A curve record with its array, both from the task allocator.
HRESULT task_curve(__SpectralCurve& curve, int first, int step, const float* values,
                   std::size_t points) {
    // Clearing the record first leaves curve.curve null on every failure. Callers may then pass it
    // to CoTaskMemFree whether or not the array was allocated.
    curve = {};
    curve.first = static_cast<std::uint16_t>(first);
    curve.step_size = static_cast<std::uint8_t>(step);
    curve.points = static_cast<std::uint16_t>(points);
    curve.curve = static_cast<float*>(CoTaskMemAlloc(points * sizeof(float)));
    if (!curve.curve)
        return E_OUTOFMEMORY;
    std::copy(values, values + points, curve.curve);
    return S_OK;
}

class framework_object {
public:
    // The object starts with no references. add_ref before query makes the count 1. When query
    // fails, the release drops it to 0 and deletes the object. When query succeeds, the count is 2
    // and falls back to 1, the caller's only reference.
    static HRESULT create(REFIID iid, void** object) {
        return guarded([&] {
            // If the spectral tables cannot be loaded, the call throws here and guarded turns it
            // into the failure, before any device description is read.
            spectral_data::get(); // tables missing: no object
            auto* created = new framework_object();
            created->add_ref();
            const HRESULT hr = created->query(iid, object);
            created->release();
            return hr;
        });
    }

private:
    // Both devices are loaded in the member initialisers. If either load throws, the object is
    // never built and module_locks.lock is never reached, so the count stays balanced. The owner
    // pointers are set in the body, before any interface pointer leaves the object.
    framework_object() : monitor_(load_device("monitor")), printer_(load_device("printer")) {
        illuminant_.owner = observer_.owner = weights_.owner = adaptation_.owner = this;
        monitor_translation_.owner = monitor_data_.owner = printer_data_.owner = this;
        printer_translation_.owner = this;
        module_locks.lock();
    }
    ~framework_object() { module_locks.unlock(); }

    // Every identifier that maps to the illuminant part, IUnknown included, returns the same
    // pointer each time, so two queries for IUnknown compare equal as COM identity requires.
    HRESULT query(REFIID iid, void** object) {
        if (!object)
            return E_POINTER;
        IUnknown* found = nullptr;
        if (iid == IID_IUnknown || iid == IID_IIlluminant || iid == IID_IIlluminant2)
            found = &illuminant_;
        else if (iid == IID_IObserver || iid == IID_IObserver2)
            found = &observer_;
        else if (iid == IID_IWeights)
            found = &weights_;
        else if (iid == IID_IChromaticAdaptation)
            found = &adaptation_;
        else if (iid == IID_IXYZ_to_RGB || iid == IID_ITranslate_XYZ_to_MonitorRGB)
            found = &monitor_translation_;
        else if (iid == IID_IMonitorCalibrationData)
            found = &monitor_data_;
        else if (iid == IID_IPrinterCalibrationData)
            found = &printer_data_;
        else if (iid == IID_ITranslate_XYZ_to_PrinterRGB)
            found = &printer_translation_;
        *object = found;
        // On E_NOINTERFACE *object is null and the count is unchanged. Each success adds one
        // reference to the shared count.
        if (!found)
            return E_NOINTERFACE;
        add_ref();
        return S_OK;
    }
    // The count is atomic, so several threads may add and release references through any part at
    // once. The thread whose release reaches 0 deletes the object.
    ULONG add_ref() { return ++references_; }
    ULONG release() {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // A copy of the pointer is taken under the lock, so ReloadCalibration can replace monitor_
    // while a call is running. The caller's copy keeps the old device alive until it is dropped.
    std::shared_ptr<const device> monitor() const {
        std::lock_guard lock(devices_guard_);
        return monitor_;
    }
    std::shared_ptr<const device> printer() const {
        std::lock_guard lock(devices_guard_);
        return printer_;
    }

    // Each part inherits one interface and forwards QueryInterface, AddRef and Release to the
    // owner. All parts therefore share one reference count, and any part can reach every other
    // interface.
    template <class Interface> struct part : Interface {
        HRESULT QueryInterface(REFIID iid, void** object) override {
            return owner->query(iid, object);
        }
        ULONG AddRef() override { return owner->add_ref(); }
        ULONG Release() override { return owner->release(); }
        framework_object* owner = nullptr;
    };

    // --- Illuminants ---------------------------------------------------------------------------
    struct illuminant_part final : part<IIlluminant2> {
        HRESULT Count(ULONG* count) override {
            if (!count)
                return E_POINTER;
            *count = static_cast<ULONG>(illuminants().size());
            return S_OK;
        }
        HRESULT IsIlluminant(ULONG illuminant, char* known) override {
            if (!known)
                return E_POINTER;
            *known = find_illuminant(illuminant) ? 1 : 0;
            return S_OK;
        }
        // The out pointer is nulled before the lookup, so an unknown code leaves no string to
        // free. A null result from bstr_from_utf8 is taken as out of memory.
        HRESULT Name(ULONG illuminant, BSTR* name) override {
            if (!name)
                return E_POINTER;
            *name = nullptr;
            const illuminant_entry* entry = find_illuminant(illuminant);
            if (!entry)
                return E_INVALIDARG;
            *name = bstr_from_utf8(entry->name);
            return *name ? S_OK : E_OUTOFMEMORY;
        }
        HRESULT PairName(ULONG illuminant, ULONG observer, BSTR* name) override {
            if (!name)
                return E_POINTER;
            *name = nullptr;
            if (!known_pair(illuminant, observer))
                return E_INVALIDARG;
            // Only the concatenation can throw std::bad_alloc, so only this part runs inside
            // guarded.
            return guarded([&] {
                *name = bstr_from_utf8(std::string(find_illuminant(illuminant)->name) + "/" +
                                       find_observer(observer)->name);
                return *name ? S_OK : E_OUTOFMEMORY;
            });
        }
        HRESULT IsDaylight(ULONG illuminant, char* daylight) override {
            if (!daylight)
                return E_POINTER;
            *daylight = 0;
            const illuminant_entry* entry = find_illuminant(illuminant);
            if (!entry)
                return E_INVALIDARG;
            *daylight = entry->daylight ? 1 : 0;
            return S_OK;
        }
        HRESULT IlluminantCurve(ULONG illuminant, __SpectralCurve** curve) override {
            if (!curve)
                return E_POINTER;
            *curve = nullptr;
            if (!find_illuminant(illuminant))
                return E_INVALIDARG;
            // The table's first column is copied into floats and then into task memory. On any
            // failure the array that task_curve allocated is freed here, because the caller gets
            // no record to free it from.
            return guarded([&] {
                const spectral_table& table = spectral_data::get().illuminant_curve(illuminant);
                std::vector<float> values(table.columns[0].begin(), table.columns[0].end());
                __SpectralCurve record{};
                HRESULT hr =
                    task_curve(record, table.first, table.step, values.data(), values.size());
                if (SUCCEEDED(hr))
                    hr = task_record(curve, record);
                if (FAILED(hr))
                    CoTaskMemFree(record.curve);
                return hr;
            });
        }
        HRESULT IlluminantCodes(LONG n, char with_MandS, LONG* count, float* codes) override {
            if (!count || (n > 0 && !codes))
                return E_POINTER;
            *count = 0;
            if (n < 0)
                return E_INVALIDARG;
            // The count is always the number of matching entries, even when only the first n fit
            // in codes. A caller can ask with n = 0, with codes null, to learn the size, then ask
            // again. With 5 matching entries and n = 3, codes gets the first three and count is 5.
            // Entries flagged MandS are left out of both unless with_MandS is set.
            for (const illuminant_entry& entry : illuminants()) {
                if (entry.MandS && !with_MandS)
                    continue;
                if (*count < n)
                    codes[*count] = static_cast<float>(entry.code);
                ++*count;
            }
            return S_OK;
        }
    };

    // --- Observers -----------------------------------------------------------------------------
    struct observer_part final : part<IObserver2> {
        HRESULT Count(ULONG* count) override {
            if (!count)
                return E_POINTER;
            *count = static_cast<ULONG>(observers().size());
            return S_OK;
        }
        HRESULT IsObserver(ULONG observer, char* known) override {
            if (!known)
                return E_POINTER;
            *known = find_observer(observer) ? 1 : 0;
            return S_OK;
        }
        HRESULT Name(ULONG observer, BSTR* name) override {
            if (!name)
                return E_POINTER;
            *name = nullptr;
            const observer_entry* entry = find_observer(observer);
            if (!entry)
                return E_INVALIDARG;
            *name = bstr_from_utf8(entry->name);
            return *name ? S_OK : E_OUTOFMEMORY;
        }
        HRESULT ObserverCodes(LONG n, LONG* count, float* codes) override {
            if (!count || (n > 0 && !codes))
                return E_POINTER;
            *count = 0;
            if (n < 0)
                return E_INVALIDARG;
            // The same counting as IlluminantCodes, over every observer and with no filter.
            for (const observer_entry& entry : observers()) {
                if (*count < n)
                    codes[*count] = static_cast<float>(entry.code);
                ++*count;
            }
            return S_OK;
        }
    };

    // --- Weights and whites --------------------------------------------------------------------
    // Every step is answered with the 10 nm set; the caller's integration brings its curve to
    // the set's step.
    struct weights_part final : part<IWeights> {
        // The third argument is ignored. A known pair serves either choice, because weights_for
        // folds the correction in when it is off.
        HRESULT WeightsExist(ULONG illuminant, ULONG observer, char, char* exists) override {
            if (!exists)
                return E_POINTER;
            *exists = known_pair(illuminant, observer) ? 1 : 0;
            return S_OK;
        }
        HRESULT WeightCurve(ULONG illuminant, ULONG observer, char bandpass_corrected,
                            __SpectralCurve** curve) override {
            if (!curve)
                return E_POINTER;
            *curve = nullptr;
            if (!known_pair(illuminant, observer))
                return E_INVALIDARG;
            return guarded([&] {
                // Component 1 is the Y set: WeightSet fills X, Y and Z from components 0, 1 and 2.
                const auto values = weights_for(illuminant, observer, bandpass_corrected, 1);
                __SpectralCurve record{};
                HRESULT hr =
                    task_curve(record, weight_first, weight_step, values.data(), values.size());
                if (SUCCEEDED(hr))
                    hr = task_record(curve, record);
                if (FAILED(hr))
                    CoTaskMemFree(record.curve);
                return hr;
            });
        }
        HRESULT WhitePoint(ULONG illuminant, ULONG observer, __XYZ_coordinate** XYZ) override {
            return white(illuminant, observer, false, XYZ);
        }
        HRESULT WhiteChromaticity(ULONG illuminant, ULONG observer,
                                  __XYZ_coordinate** xyz) override {
            return white(illuminant, observer, true, xyz);
        }
        // The step is ignored, so the answer is the same white as WhitePoint's.
        HRESULT WhitePointForStep(ULONG illuminant, ULONG observer, LONG,
                                  __XYZ_coordinate** XYZ) override {
            return white(illuminant, observer, false, XYZ);
        }
        HRESULT WhiteChromaticityForStep(ULONG illuminant, ULONG observer, LONG,
                                         __XYZ_coordinate** xyz) override {
            return white(illuminant, observer, true, xyz);
        }
        HRESULT WeightSet(ULONG illuminant, ULONG observer, char bandpass_corrected, LONG,
                          __WeightSet** weights) override {
            if (!weights)
                return E_POINTER;
            *weights = nullptr;
            if (!known_pair(illuminant, observer))
                return E_INVALIDARG;
            return guarded([&] {
                __WeightSet set{};
                __SpectralCurve* curves[3] = {&set.X, &set.Y, &set.Z};
                HRESULT hr = S_OK;
                // The loop stops at the first failure. Curves not yet reached keep the null array
                // from set{}, and task_curve clears the one that failed. Freeing all three below
                // therefore frees only what was allocated.
                for (std::size_t c = 0; c < 3 && SUCCEEDED(hr); ++c) {
                    const auto values = weights_for(illuminant, observer, bandpass_corrected, c);
                    hr = task_curve(*curves[c], weight_first, weight_step, values.data(),
                                    values.size());
                }
                if (SUCCEEDED(hr))
                    hr = task_record(weights, set);
                if (FAILED(hr))
                    for (__SpectralCurve* curve : curves)
                        CoTaskMemFree(curve->curve);
                return hr;
            });
        }

        // Weights as stored suit bandpass-corrected data; for uncorrected data the correction
        // is folded into them.
        static std::array<float, weight_points> weights_for(ULONG illuminant, ULONG observer,
                                                            char bandpass_corrected,
                                                            std::size_t component) {
            const auto& stored = spectral_data::get().weights(illuminant, observer).w[component];
            // When bandpass_corrected is set, the stored set is returned as a copy, so the table
            // itself is never changed.
            return bandpass_corrected ? stored : fold_bandpass_correction(stored);
        }
        static HRESULT white(ULONG illuminant, ULONG observer, bool chromaticity,
                             __XYZ_coordinate** out) {
            if (!out)
                return E_POINTER;
            *out = nullptr;
            if (!known_pair(illuminant, observer))
                return E_INVALIDARG;
            return guarded([&] {
                vector3 w = spectral_data::get().weights(illuminant, observer).white;
                // The chromaticity divides each component by their sum. A white of 90, 100, 110
                // gives 0.3, about 0.333 and about 0.367, which sum to 1.
                if (chromaticity) {
                    const double sum = w[0] + w[1] + w[2];
                    w = {w[0] / sum, w[1] / sum, w[2] / sum};
                }
                return task_record(out, to_record(w));
            });
        }
    };

    // --- Chromatic adaptation (to the monitor white) -------------------------------------------
    struct adaptation_part final : part<IChromaticAdaptation> {
        // With adapt off, the input comes back unchanged as a new record and the pair is not
        // checked. With adapt on, the call is the same as AdaptXYZToDevice. The LONG argument is
        // ignored.
        HRESULT AdaptXYZ(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer, char adapt, LONG,
                         __XYZ_coordinate** adapted) override {
            if (!adapted)
                return E_POINTER;
            *adapted = nullptr;
            if (!XYZ)
                return E_POINTER;
            if (!adapt)
                return task_record(adapted, *XYZ);
            return AdaptXYZToDevice(XYZ, illuminant, observer, adapted);
        }
        HRESULT AdaptXYZToDevice(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                 __XYZ_coordinate** adapted) override {
            if (!adapted)
                return E_POINTER;
            *adapted = nullptr;
            if (!XYZ)
                return E_POINTER;
            if (!known_pair(illuminant, observer))
                return E_INVALIDARG;
            return guarded([&] {
                // The adaptation always targets the monitor's white, whichever device later
                // receives the result.
                const matrix3 m = adaptation_to(*owner->monitor(), illuminant, observer);
                return task_record(adapted, to_record(m * to_vector(*XYZ)));
            });
        }
    };

    // --- Device translations and calibration data ----------------------------------------------
    // The list translation shared by the monitor and the printer.
    static HRESULT translate_list(const device& target, __XYZ_List* XYZs, ULONG illuminant,
                                  ULONG observer, char chromatic_adaptation, char mark_in_black,
                                  __RGB_List** RGBs) {
        // The out pointer is nulled before anything else, so a caller frees nothing after any
        // failure.
        if (!RGBs)
            return E_POINTER;
        *RGBs = nullptr;
        if (!XYZs)
            return E_POINTER;
        // A non-empty list with no array is refused, while an empty list may carry a null array.
        if (XYZs->count > 0 && !XYZs->XYZs)
            return E_INVALIDARG;
        // The pair is checked only when adaptation is asked for. Without adaptation, pre is
        // identity and the codes are never read.
        if (chromatic_adaptation && !known_pair(illuminant, observer))
            return E_INVALIDARG;
        return guarded([&] {
            const matrix3 pre = chromatic_adaptation ? adaptation_to(target, illuminant, observer)
                                                     : matrix3::identity();
            __RGB_List list{XYZs->count, nullptr};
            if (list.count > 0) {
                // The size is computed in std::size_t, so a large ULONG count is multiplied
                // without 32-bit wrap.
                list.RGBs = static_cast<__RGB_coordinate*>(
                    CoTaskMemAlloc(std::size_t{list.count} * sizeof(__RGB_coordinate)));
                if (!list.RGBs)
                    return E_OUTOFMEMORY;
                target.translate_list(XYZs->XYZs, list.count, pre, mark_in_black != 0, list.RGBs);
            }
            // An empty input still returns a record, with count 0 and a null array.
            const HRESULT hr = task_record(RGBs, list);
            // The array is freed here because a failed task_record leaves the caller no record
            // that holds it.
            if (FAILED(hr))
                CoTaskMemFree(list.RGBs);
            return hr;
        });
    }

    static HRESULT is_in_gamut(const device& target, __XYZ_coordinate* XYZ, ULONG illuminant,
                               ULONG observer, bool adapt, char* in_gamut) {
        if (!in_gamut)
            return E_POINTER;
        *in_gamut = 0;
        if (!XYZ)
            return E_POINTER;
        if (adapt && !known_pair(illuminant, observer))
            return E_INVALIDARG;
        return guarded([&] {
            vector3 v = to_vector(*XYZ);
            // With adapt set, the colour is first taken to the device white. That step alone
            // separates IsAdaptedInGamut from IsInGamut.
            if (adapt)
                v = adaptation_to(target, illuminant, observer) * v;
            *in_gamut = target.in_gamut(v) ? 1 : 0;
            return S_OK;
        });
    }

    // The record translations take device-relative XYZ: a caller that wants adaptation asks
    // IChromaticAdaptation first, so the adaptation switch only travels with the request.
    // Gamut-mode code 2 marks out-of-gamut colours in black; any other code clips them.
    static HRESULT translate_record(const device& target, __XYZ_coordinate* XYZ, LONG gamut_mode,
                                    __RGB_coordinate** RGB) {
        if (!RGB)
            return E_POINTER;
        *RGB = nullptr;
        if (!XYZ)
            return E_POINTER;
        return guarded(
            [&] { return task_record(RGB, target.to_RGB(to_vector(*XYZ), gamut_mode == 2)); });
    }

    static HRESULT translate_RGB(const device& target, __RGB_coordinate* RGB,
                                 __XYZ_coordinate** XYZ) {
        if (!XYZ)
            return E_POINTER;
        *XYZ = nullptr;
        if (!RGB)
            return E_POINTER;
        // The device's XYZ is narrowed to float for the record.
        return guarded([&] { return task_record(XYZ, to_record(target.from_RGB(*RGB))); });
    }

    struct monitor_translation_part final : part<ITranslate_XYZ_to_MonitorRGB> {
        HRESULT TranslateXYZDefault(float X, float Y, float Z, WORD* R, WORD* G, WORD* B,
                                    char* in_gamut) override {
            // The default passes codes 1 and 1 with adaptation off, so the pair is never checked
            // and the colour reaches the monitor as given.
            return TranslateXYZ(X, Y, Z, 1, 1, 0, R, G, B, in_gamut);
        }
        HRESULT TranslateXYZ(float X, float Y, float Z, ULONG illuminant, ULONG observer,
                             char chromatic_adaptation, WORD* R, WORD* G, WORD* B,
                             char* in_gamut) override {
            // All four outputs are checked before any is written. They are then set to black and
            // out of gamut, so a failure reports that.
            if (!R || !G || !B || !in_gamut)
                return E_POINTER;
            *R = *G = *B = 0;
            *in_gamut = 0;
            if (chromatic_adaptation && !known_pair(illuminant, observer))
                return E_INVALIDARG;
            return guarded([&] {
                // One copy of the monitor pointer serves both the adaptation and the translation,
                // so a reload in between cannot mix two devices' whites.
                const auto target = owner->monitor();
                vector3 v{X, Y, Z};
                if (chromatic_adaptation)
                    v = adaptation_to(*target, illuminant, observer) * v;
                // With mark off, an out-of-gamut colour comes back clipped rather than black.
                // in_gamut is passed through from the device's answer.
                const __RGB_coordinate rgb = target->to_RGB(v, false);
                *R = rgb.R;
                *G = rgb.G;
                *B = rgb.B;
                *in_gamut = rgb.in_gamut;
                return S_OK;
            });
        }
        HRESULT TranslateXYZList(__XYZ_List* XYZs, ULONG illuminant, ULONG observer,
                                 char chromatic_adaptation, char mark_in_black,
                                 __RGB_List** RGBs) override {
            // The pointer from owner->monitor() is a temporary that lives to the end of this
            // statement. The device therefore stays alive through the whole list even if it is
            // reloaded meanwhile.
            return translate_list(*owner->monitor(), XYZs, illuminant, observer,
                                  chromatic_adaptation, mark_in_black, RGBs);
        }
    };

    struct printer_translation_part final : part<ITranslate_XYZ_to_PrinterRGB> {
        HRESULT TranslateXYZList(__XYZ_List* XYZs, ULONG illuminant, ULONG observer,
                                 char chromatic_adaptation, char mark_in_black,
                                 __RGB_List** RGBs) override {
            return translate_list(*owner->printer(), XYZs, illuminant, observer,
                                  chromatic_adaptation, mark_in_black, RGBs);
        }
    };

    struct monitor_data_part final : part<IMonitorCalibrationData> {
        // The calibration parts ignore the pair arguments and answer from the device as loaded.
        HRESULT IsCalibrated(ULONG, ULONG, char* calibrated) override {
            if (!calibrated)
                return E_POINTER;
            *calibrated = owner->monitor()->calibrated() ? 1 : 0;
            return S_OK;
        }
        HRESULT TimeOfLastCalibration(ULONG, ULONG, LONG* time) override {
            if (!time)
                return E_POINTER;
            *time = owner->monitor()->calibration_time();
            return S_OK;
        }
        HRESULT IsAdaptedInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                 char* in_gamut) override {
            return is_in_gamut(*owner->monitor(), XYZ, illuminant, observer, true, in_gamut);
        }
        HRESULT IsInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                          char* in_gamut) override {
            return is_in_gamut(*owner->monitor(), XYZ, illuminant, observer, false, in_gamut);
        }
        // The pair and the adaptation switch are ignored here; only gamut_mode travels on to
        // translate_record.
        HRESULT TranslateXYZRecord(__XYZ_coordinate* XYZ, ULONG, ULONG, char, LONG gamut_mode,
                                   __RGB_coordinate** RGB) override {
            return translate_record(*owner->monitor(), XYZ, gamut_mode, RGB);
        }
        HRESULT TranslateRGBRecord(__RGB_coordinate* RGB, ULONG, ULONG,
                                   __XYZ_coordinate** XYZ) override {
            return translate_RGB(*owner->monitor(), RGB, XYZ);
        }
        HRESULT WhiteLuminance(ULONG, ULONG, float* luminance) override {
            if (!luminance)
                return E_POINTER;
            *luminance = static_cast<float>(owner->monitor()->white_luminance());
            return S_OK;
        }
        HRESULT ReloadCalibration(ULONG, ULONG) override {
            // The description is loaded outside the lock, so reading the file and opening a
            // profile do not hold up other callers. If the load throws, monitor_ keeps the old
            // device. Calls that already hold the old device finish with it.
            return guarded([&] {
                auto reloaded = load_device("monitor");
                std::lock_guard lock(owner->devices_guard_);
                owner->monitor_ = std::move(reloaded);
                return S_OK;
            });
        }
    };

    // The printer has no reload, so printer_ keeps the device loaded when the object was created.
    struct printer_data_part final : part<IPrinterCalibrationData> {
        HRESULT IsCalibrated(ULONG, ULONG, char* calibrated) override {
            if (!calibrated)
                return E_POINTER;
            *calibrated = owner->printer()->calibrated() ? 1 : 0;
            return S_OK;
        }
        HRESULT TimeOfLastCalibration(LONG* time) override {
            if (!time)
                return E_POINTER;
            *time = owner->printer()->calibration_time();
            return S_OK;
        }
        HRESULT IsAdaptedInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                 char* in_gamut) override {
            return is_in_gamut(*owner->printer(), XYZ, illuminant, observer, true, in_gamut);
        }
        HRESULT IsInGamut(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                          char* in_gamut) override {
            return is_in_gamut(*owner->printer(), XYZ, illuminant, observer, false, in_gamut);
        }
        HRESULT TranslateXYZRecord(__XYZ_coordinate* XYZ, ULONG, ULONG, char, LONG gamut_mode,
                                   __RGB_coordinate** RGB) override {
            return translate_record(*owner->printer(), XYZ, gamut_mode, RGB);
        }
        HRESULT TranslateRGBRecord(__RGB_coordinate* RGB, ULONG, ULONG,
                                   __XYZ_coordinate** XYZ) override {
            return translate_RGB(*owner->printer(), RGB, XYZ);
        }
    };

    // Starts at 0; the first add_ref in create makes it 1.
    std::atomic<ULONG> references_{0};
    // Mutable so the const accessors can lock it. It guards only the two device pointers, not the
    // devices, which are const.
    mutable std::mutex devices_guard_;
    std::shared_ptr<const device> monitor_;
    std::shared_ptr<const device> printer_;
    // The parts are members, so the interface pointers handed out live exactly as long as the
    // object.
    illuminant_part illuminant_;
    observer_part observer_;
    weights_part weights_;
    adaptation_part adaptation_;
    monitor_translation_part monitor_translation_;
    monitor_data_part monitor_data_;
    printer_data_part printer_data_;
    printer_translation_part printer_translation_;
};

// The factory calls framework_object::create for each creation request and is given module_locks
// as well.
standard_class_factory class_object(&framework_object::create, module_locks);

// Three trees are written. The versioned ProgID names the class. The version-independent ProgID
// names the class and, through CurVer, the versioned ProgID. The class key under CLSID names the
// server and both ProgIDs.
std::vector<registrar_key> registration_script() {
    const std::string clsid = guid_format(CLSID_Framework);
    registrar_key prog_id{"CorvantixQUASPECT.Framework.1",
                          registrar_key::removal::force_remove,
                          "Corvantix QUASPECT Framework",
                          {},
                          {{"CLSID", registrar_key::removal::plain, clsid, {}, {}}}};
    registrar_key independent{"CorvantixQUASPECT.Framework",
                              registrar_key::removal::force_remove,
                              "Corvantix QUASPECT Framework",
                              {},
                              {{"CLSID", registrar_key::removal::plain, clsid, {}, {}},
                               {"CurVer",
                                registrar_key::removal::plain,
                                std::string("CorvantixQUASPECT.Framework.1"),
                                {},
                                {}}}};
    // ThreadingModel Both lets the object be created in single-threaded or multi-threaded
    // apartments. Its parts may then be called from several threads, which the atomic count and
    // devices_guard_ allow for.
    registrar_key server{clsid,
                         registrar_key::removal::force_remove,
                         "Corvantix QUASPECT Framework",
                         {},
                         {{"InprocServer32",
                           registrar_key::removal::plain,
                           std::string("%MODULE%"),
                           {{"ThreadingModel", "Both"}},
                           {}},
                          {"ProgID",
                           registrar_key::removal::plain,
                           std::string("CorvantixQUASPECT.Framework.1"),
                           {},
                           {}},
                          {"VersionIndependentProgID",
                           registrar_key::removal::plain,
                           std::string("CorvantixQUASPECT.Framework"),
                           {},
                           {}}}};
    // The shared CLSID key is no_remove, so unregistering takes away only this class's key
    // (force_remove) beneath it.
    registrar_key classes{"CLSID", registrar_key::removal::no_remove, {}, {}, {server}};
    return {prog_id, independent, classes};
}

std::string own_path() {
    // The address of a function in this module finds the file of the module itself.
    return module_path_of(reinterpret_cast<const void*>(&own_path));
}

} // namespace

QUASPECT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return server__get_class_object(clsid, CLSID_Framework, class_object, iid, object);
}

QUASPECT_EXPORT HRESULT DllCanUnloadNow() {
    // Unloading is allowed only once module_locks has no lock left.
    return module_locks.can_unload_now();
}

QUASPECT_EXPORT HRESULT DllRegisterServer() {
    const std::string path = own_path();
    // Without the module's path, nothing is written and E_UNEXPECTED is returned.
    if (path.empty())
        return E_UNEXPECTED;
    return registrar_register(HKEY_CLASSES_ROOT, registration_script(), path);
}

QUASPECT_EXPORT HRESULT DllUnregisterServer() {
    // Unregistering uses the same script as registration and needs no module path.
    return registrar_unregister(HKEY_CLASSES_ROOT, registration_script());
}
