/*
 * Implements a COM object that turns target colours and LCh image files into device RGB records,
 * keeps a set of background colours, computes colour differences and translates XYZ coordinates.
 * Most interface methods first zero and check their out-pointers, then hand component__run_method
 * an interface identifier, a setup step, the work and a failure handler. The setup usually runs
 * lazy_initialise, which starts the library and loads the stored backgrounds once per object.
 * Results leave as task-allocator records or BSTRs that the caller frees, and each failure handler
 * frees or clears what the work had already handed out. Every object holds a module lock for its
 * lifetime, and the library is stopped when a destructor drops that count to zero.
 */
#include "component/image_support.h"

#include "component/background.h"
#include "component/device_colour.h"
#include "component/method_frame.h"
#include "component/module_resources.h"
#include "platform/bstr.h"
#include "platform/server.h"
#include "platform/task_memory.h"
#include "toolbox/colour/difference.h"
#include "toolbox/colour/difference_formula.h"
#include "toolbox/colour/illuminant.h"
#include "toolbox/colour/observer.h"
#include "toolbox/colour/tolerance.h"
#include "toolbox/colour/translate.h"
#include "toolbox/colour/weights.h"
#include "toolbox/environment/framework_client.h"
#include "toolbox/foundation/error.h"
#include "toolbox/foundation/memory.h"
#include "toolbox/image/image_LCh.h"
#include "toolbox/image/image_LCh_base_colour.h"
#include "toolbox/image/image_LCh_read.h"
#include "toolbox/image/image_LCh_render.h"
#include "toolbox/library/library.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Retval-only frames: zero and check the one out-pointer, run the work without the library.
template <class Out, class Work> HRESULT about_property(Out* out, Work&& work) {
    // A false result from component__zero_outputs ends the call with E_POINTER before any work
    // runs.
    if (!component__zero_outputs(out))
        return E_POINTER;
    // The setup step is empty, so IAbout properties never start the library or load backgrounds.
    // On failure the retval is reset to a value-initialised Out, which is a null BSTR for the
    // string properties.
    return component__run_method(
        IID_IAbout, [] {}, work, [out] { *out = Out{}; });
}

// A record allocated with the task allocator for the caller.
template <class Record> HRESULT hand_out_record(const Record& value, Record** out) {
    // The caller owns the returned record and releases it with CoTaskMemFree.
    auto* record = static_cast<Record*>(CoTaskMemAlloc(sizeof(Record)));
    // On allocation failure *out is left untouched, so it keeps the null the caller's zeroing put
    // there.
    if (!record)
        return E_OUTOFMEMORY;
    *record = value;
    *out = record;
    return S_OK;
}

// Frees a record already handed to the retval when the method fails after allocating it.
template <class Record> void take_back(Record** out) {
    // CoTaskMemFree ignores a null pointer, so failure handlers may call this whether or not the
    // work got as far as allocating.
    CoTaskMemFree(*out);
    *out = nullptr;
}

void start_library() {
    // Starting is skipped when the library is already running, so any method may call this on
    // every entry.
    if (!library__is_started())
        library__start();
}

// A task-allocator block for many records, backed by huge pages where the system allows.
void* allocate_large_block(std::size_t bytes) {
    void* block = CoTaskMemAlloc(bytes);
    // The huge-page preference is applied to whatever CoTaskMemAlloc returned; the caller still
    // tests the result for null.
    memory__prefer_huge_pages(block, bytes);
    return block;
}

// A user background is stored only when every background getter can render it: finite,
// physically possible values, a curve on a grid the integration uses that reaches into the
// visible range, and a trial translation to the monitor that succeeds. Raises otherwise, before
// anything is given up or stored.
void check_renderable_background(const colour& c) {
    // Named as the raising function in every error detail below.
    constexpr const char* function = "SetUserBackground";
    auto plausible = [](float v, float lowest, float highest) {
        // NaN and infinities fail std::isfinite, so they are refused along with out-of-range
        // values.
        return std::isfinite(v) && v >= lowest && v <= highest;
    };
    // Only reflectance colours carry a curve; other kinds go straight to the tristimulus check.
    if (c.kind == colour_reflectance) {
        const spectral_curve& curve = c.curve;
        for (const float value : curve.data)
            if (!plausible(value, -10.0f, 1000.0f))
                error__report_detail(function, "reflectance outside -10 .. 1000 %",
                                     std::to_string(value));
        // The last sampled wavelength. For example, first 380, 31 points and step 10 give 380 + 30
        // * 10 = 680 nm.
        const long last = curve.first_wavelength +
                          static_cast<long>(curve.points() - 1) * curve.wavelength_step_size;
        // The curve must reach into 360 .. 780 nm. A curve starting at 800 nm or ending at 350 nm
        // is refused, and so is an empty curve or a step below 1.
        if (curve.data.empty() || curve.wavelength_step_size < 1 || curve.first_wavelength > 780 ||
            last < 360)
            error__report_detail(function, "the curve does not cover the visible range",
                                 std::to_string(curve.first_wavelength) + " .. " +
                                     std::to_string(last) + " nm");
    }
    // The conversion raises for colours the library cannot translate; each value it returns must
    // then lie in 0 .. 100000.
    const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(c, 1, 1, 1, 5);
    for (const float value : XYZ)
        if (!plausible(value, 0.0f, 100000.0f))
            error__report_detail(function, "tristimulus values outside 0 .. 100000",
                                 std::to_string(XYZ[0]) + " " + std::to_string(XYZ[1]) + " " +
                                     std::to_string(XYZ[2]));
    // The trial result is discarded: only whether the device translation raises matters.
    colour__get_RGB_device_tripple(c, 1, 1, false, false, 1, 5);
}

HRESULT hand_out_text(const std::string& text, BSTR* out) {
    *out = bstr_from_utf8(text);
    // A null BSTR is reported as E_OUTOFMEMORY.
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

module_lock_count& component__module_locks() {
    // A function-local static is built on first use, with thread-safe initialisation since C++11,
    // and is shared by every object in the module.
    static module_lock_count locks;
    return locks;
}

CQUASPECT_image_support::CQUASPECT_image_support() {
    // Each live object holds one module lock from construction until its destructor releases it.
    component__module_locks().lock();
}

CQUASPECT_image_support::~CQUASPECT_image_support() {
    // Held for the whole destructor, so both the disposal and the library stop below run under
    // this lock.
    std::lock_guard lock(component__method_lock());
    // Backgrounds exist only after lazy_initialise has finished, so an object that was never used
    // disposes nothing.
    if (initialised_) {
        for (colour* background : {&MandS_background_, &N5_background_, &N7_background_,
                                   &black_background_, &white_background_, &user_background_})
            colour__dispose(*background);
        has_user_background_ = false;
        initialised_ = false;
    }
    // The lock is released before the count is read, so the object being destroyed no longer
    // counts.
    component__module_locks().unlock();
    // The library stops only when neither objects nor LockServer locks remain; a later call
    // restarts it through start_library.
    if (component__module_locks().count() == 0 && library__is_started()) {
        try {
            // Exceptions from the stop are swallowed because this destructor runs from Release.
            library__stop();
        } catch (...) {
            // A failing shutdown must not escape a Release.
        }
    }
}

HRESULT CQUASPECT_image_support::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // IUnknown and IAbout answer with the same IAbout pointer, so every IUnknown query on the
    // object gives one identity. Both translation identifiers receive the ICoordinateTranslations2
    // pointer, the only translation base the class inherits.
    if (iid == IID_IUnknown || iid == IID_IAbout)
        *object = static_cast<IAbout*>(this);
    else if (iid == IID_IImageSupport)
        *object = static_cast<IImageSupport*>(this);
    else if (iid == IID_IUserBackgroundColour)
        *object = static_cast<IUserBackgroundColour*>(this);
    else if (iid == IID_IColourDifference)
        *object = static_cast<IColourDifference*>(this);
    else if (iid == IID_IWriteColour)
        *object = static_cast<IWriteColour*>(this);
    else if (iid == IID_ICalibrationData)
        *object = static_cast<ICalibrationData*>(this);
    else if (iid == IID_ICoordinateTranslations || iid == IID_ICoordinateTranslations2)
        *object = static_cast<ICoordinateTranslations2*>(this);
    else if (iid == IID_ISupportErrorInfo)
        *object = static_cast<ISupportErrorInfo*>(this);
    else
        return E_NOINTERFACE;
    // The reference is counted on the object as a whole, whichever interface pointer was handed
    // out.
    AddRef();
    return S_OK;
}

ULONG CQUASPECT_image_support::AddRef() {
    // The counter is atomic, so AddRef and Release may run on different threads.
    return ++references_;
}

ULONG CQUASPECT_image_support::Release() {
    // The decremented value is copied to a local before the delete, so no member is read after the
    // object is gone.
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CQUASPECT_image_support::InterfaceSupportsErrorInfo(REFIID iid) {
    // The object's eight functional interfaces. Any other identifier, including IUnknown and
    // ISupportErrorInfo itself, answers S_FALSE.
    for (const IID* supported : {&IID_IAbout, &IID_IImageSupport, &IID_IUserBackgroundColour,
                                 &IID_IColourDifference, &IID_IWriteColour, &IID_ICalibrationData,
                                 &IID_ICoordinateTranslations, &IID_ICoordinateTranslations2})
        if (iid == *supported)
            return S_OK;
    return S_FALSE;
}

void CQUASPECT_image_support::lazy_initialise() {
    // The start comes before the initialised test, so every call whose setup runs this makes sure
    // the library is running.
    start_library();
    if (initialised_)
        return;
    // A file that loads as an undefined colour is replaced by the built-in default for that
    // background.
    auto load_or_default = [](const char* file, colour (*fallback)()) {
        colour loaded = background__load(file);
        return loaded.kind == colour_undefined ? fallback() : loaded;
    };
    // All loads finish into locals before any member is assigned. A load that raises therefore
    // leaves the members and initialised_ untouched, and the next call retries.
    colour MandS = load_or_default(background_file_MandS, background__default_MandS);
    colour N5 = load_or_default(background_file_N5, background__default_N5);
    colour N7 = load_or_default(background_file_N7, background__default_N7);
    // The user background has no default: an undefined result means there is no user background.
    colour user = background__load(background_file_user);
    MandS_background_ = std::move(MandS);
    N5_background_ = std::move(N5);
    N7_background_ = std::move(N7);
    // The flag is read before the move, while user is still intact.
    has_user_background_ = user.kind != colour_undefined;
    user_background_ = std::move(user);
    // Black and white are not loaded here; their getters build them from the illuminant and
    // observer of each call.
    initialised_ = true;
}

// The background is chosen by a pointer to member, so one body serves four getters; interface_id
// names the interface that failures are reported under.
HRESULT CQUASPECT_image_support::stored_background_RGB(colour CQUASPECT_image_support::*background,
                                                       REFIID interface_id, ULONG illuminant,
                                                       ULONG observer,
                                                       char enable_chromatic_adaptation,
                                                       char mark_out_of_gamut_in_black_enabled,
                                                       __RGB_coordinate** RGB) {
    if (!component__zero_outputs(RGB))
        return E_POINTER;
    // The setup runs lazy_initialise before the work, so the background read through the pointer
    // to member is already loaded.
    return component__run_method(
        interface_id, [this] { lazy_initialise(); },
        [&] {
            // Without a user background the caller gets no record at all.
            if (background == &CQUASPECT_image_support::user_background_ && !has_user_background_)
                return S_OK;
            const ULONG used_illuminant = illuminant__or_default(illuminant);
            const ULONG used_observer = observer__or_default(observer);
            const int gamut_mode =
                image_support__gamut_mode(mark_out_of_gamut_in_black_enabled != 0);
            // The record is allocated before the translation, so a failure during translation
            // reaches the handler, which frees the record and nulls *RGB.
            if (const HRESULT hr = hand_out_record(__RGB_coordinate{}, RGB); FAILED(hr))
                return hr;
            // Only the three values of the translated triple are used; the record's last field is
            // fixed at 1.
            const auto values = colour__get_RGB_device_tripple(
                this->*background, used_illuminant, used_observer, enable_chromatic_adaptation != 0,
                false, 1, gamut_mode);
            **RGB = __RGB_coordinate{values[0], values[1], values[2], 1};
            return S_OK;
        },
        [RGB] { take_back(RGB); });
}

// IAbout

HRESULT CQUASPECT_image_support::get_name(BSTR* component_name) {
    return about_property(component_name, [component_name] {
        // The name is loaded into a 128-byte buffer, as a string resource would be.
        const auto name = module__load_string(IDS_PROJNAME, 128);
        // A missing string resource raises an error under IAbout instead of returning an empty
        // name.
        if (!name)
            return component__report_error("Windows resource not available", IID_IAbout);
        return hand_out_text(*name, component_name);
    });
}

HRESULT CQUASPECT_image_support::get_release_version(BSTR* component_version) {
    return about_property(component_version, [component_version] {
        return hand_out_text(module__release_version(component_version_text), component_version);
    });
}

HRESULT CQUASPECT_image_support::get_build(BSTR* component_build) {
    return about_property(component_build, [component_build] {
        return hand_out_text(module__build(component_version_text), component_build);
    });
}

HRESULT CQUASPECT_image_support::get_copyright(BSTR* component_copyright) {
    // Unlike the other IAbout properties, this one does not go through component__run_method. Its
    // only failures are a null pointer and E_OUTOFMEMORY from hand_out_text.
    if (!component__zero_outputs(component_copyright))
        return E_POINTER;
    return hand_out_text(module__copyright(), component_copyright);
}

// IImageSupport

HRESULT CQUASPECT_image_support::GetImageData(
    char calculate_for_printer, BSTR LCh_image_file_name, ULONG illuminant, ULONG observer, float X,
    float Y, float Z, char enable_chromatic_adaptation, char mark_out_of_gamut_in_black_enabled,
    ULONG* image_width, ULONG* image_height, float* percent_in_gamut, std::uint16_t* display_text_R,
    std::uint16_t* display_text_G, std::uint16_t* display_text_B, char* ok, __RGBA_List** RGBAs) {
    // All eight outputs are zeroed first. Every early S_OK, such as for a file that is not an LCh
    // image, therefore leaves ok at 0 and RGBAs null.
    if (!component__zero_outputs(image_width, image_height, percent_in_gamut, display_text_R,
                                 display_text_G, display_text_B, ok, RGBAs))
        return E_POINTER;
    return component__run_method(
        IID_IImageSupport, [this] { lazy_initialise(); },
        [&] {
            const ULONG used_illuminant = illuminant__or_default(illuminant);
            const ULONG used_observer = observer__or_default(observer);
            const int render_mode =
                image_support__gamut_mode(mark_out_of_gamut_in_black_enabled != 0);
            // The UTF-8 name serves both the validity test and the lookup in opened_images_.
            const std::string file_name = bstr_to_utf8(LCh_image_file_name);
            // Anything that is not an LCh image is answered with ok false and nothing else.
            if (!image_LCh__is_valid_file(file_name))
                return S_OK;
            // The image is this object's to keep for the next call on the same file.
            LCh_image* image = opened_images_.open(file_name, used_illuminant, used_observer,
                                                   static_cast<std::uint32_t>(render_mode));
            // Past the validity test every failure is an error for the caller, never "ok false".
            if (!image || image->objects.empty())
                error__report_detail("GetImageData", "LCh image cannot be read or holds no object",
                                     file_name);
            // The records are sized from the header: no pixels, or more than the records can
            // hold, is refused before anything is allocated.
            image_LCh__check_render_size(*image, "GetImageData");

            // Only the principal object is recoloured to the requested X, Y, Z; this happens
            // before the size is read and the pixels are rendered.
            const std::uint16_t principal = image_LCh__principal_object(*image);
            image_LCh__recolour_to_XYZ(*image, principal, {X, Y, Z}, used_illuminant, used_observer,
                                       true, static_cast<std::uint32_t>(render_mode), true);
            const ULONG width = image_LCh__width(*image);
            const ULONG height = image_LCh__height(*image);
            *image_width = width;
            *image_height = height;

            // Computed in size_t, so width times height cannot overflow ULONG; for example, 640 x
            // 480 gives 307200 records. check_render_size has already refused any count too large
            // for the uint32 count field.
            const std::size_t count = std::size_t{width} * height;
            // The list header is handed to *RGBAs before its pixel block exists, so any later
            // failure reaches the handler, which frees both.
            auto* list = static_cast<__RGBA_List*>(CoTaskMemAlloc(sizeof(__RGBA_List)));
            if (!list)
                return E_OUTOFMEMORY;
            *list = __RGBA_List{static_cast<std::uint32_t>(count), nullptr};
            *RGBAs = list;
            list->RGBAs = static_cast<__RGBA_coordinate*>(
                allocate_large_block(count * sizeof(__RGBA_coordinate)));
            // take_back frees only the header here, because the pixel block was never obtained.
            if (!list->RGBAs) {
                take_back(RGBAs);
                return E_OUTOFMEMORY;
            }

            const bool printer = calculate_for_printer != 0;
            // printer_scope holds the printer setting for the rest of this scope, covering both
            // the render and the caption below.
            printer_scope printer_flag(printer);
            // Chromatic adaptation applies only to monitor output; for the printer it is forced
            // off whatever the caller asked.
            const bool adaptation = !printer && enable_chromatic_adaptation != 0;
            // Rendered straight into the caller's records: no intermediate pixel buffer.
            static_assert(sizeof(__RGBA_coordinate) == image_LCh_RGBA_record_size);
            image_LCh_render_options render;
            render.illuminant = used_illuminant;
            render.observer = used_observer;
            render.chromatic_adaptation = adaptation;
            render.gloss = false;
            render.marking = true;
            render.render_mode = static_cast<std::uint32_t>(render_mode);
            render.recompute = true;
            // Writes one record per pixel into the caller's block and stores the in-gamut
            // percentage straight into the caller's output.
            image_LCh__render_RGBA_records(*image, render, list->RGBAs, *percent_in_gamut);

            // The caption colour reads on the target colour as the device shows it.
            const device_RGB caption = image_support__device_RGB_of_XYZ(
                {X, Y, Z}, used_illuminant, used_observer, adaptation, render_mode);
            // The three text components come from display_text_colour, chosen against the
            // caption's device RGB.
            display_text_colour(caption.R, caption.G, caption.B, *display_text_R, *display_text_G,
                                *display_text_B);
            *ok = 1;
            return S_OK;
        },
        [RGBAs] {
            // The header may never have been made, so the pixel block is freed only when *RGBAs is
            // set.
            if (*RGBAs)
                CoTaskMemFree((*RGBAs)->RGBAs);
            take_back(RGBAs);
        });
}

HRESULT CQUASPECT_image_support::GetTileData(
    char calculate_for_printer, ULONG illuminant, ULONG observer, float X, float Y, float Z,
    char enable_chromatic_adaptation, char mark_out_of_gamut_in_black_enabled, char* is_in_gamut,
    std::uint16_t* display_text_R, std::uint16_t* display_text_G, std::uint16_t* display_text_B,
    char* ok, __RGB_coordinate** RGB) {
    if (!component__zero_outputs(is_in_gamut, display_text_R, display_text_G, display_text_B, ok,
                                 RGB))
        return E_POINTER;
    return component__run_method(
        IID_IImageSupport, [this] { lazy_initialise(); },
        [&] {
            const ULONG used_illuminant = illuminant__or_default(illuminant);
            const ULONG used_observer = observer__or_default(observer);
            // The record is allocated before the translation, so a failure in the translation
            // reaches the handler, which frees it.
            if (const HRESULT hr = hand_out_record(__RGB_coordinate{}, RGB); FAILED(hr))
                return hr;
            const int gamut_mode =
                image_support__gamut_mode(mark_out_of_gamut_in_black_enabled != 0);
            const bool printer = calculate_for_printer != 0;
            printer_scope printer_flag(printer);
            // As in GetImageData, printer output ignores the adaptation flag.
            const bool adaptation = !printer && enable_chromatic_adaptation != 0;
            device_RGB device = image_support__device_RGB_of_XYZ(
                {X, Y, Z}, used_illuminant, used_observer, adaptation, gamut_mode);
            // With gamut mode 2 an out-of-gamut colour is shown as black, and the caption below is
            // chosen against that black. Other modes keep the translated values.
            if (!device.in_gamut && gamut_mode == 2)
                device.R = device.G = device.B = 0;
            **RGB = __RGB_coordinate{device.R, device.G, device.B, device.in_gamut ? '\1' : '\0'};
            display_text_colour(device.R, device.G, device.B, *display_text_R, *display_text_G,
                                *display_text_B);
            *is_in_gamut = device.in_gamut ? 1 : 0;
            *ok = 1;
            return S_OK;
        },
        [RGB] { take_back(RGB); });
}

HRESULT CQUASPECT_image_support::GetMandSBackgroundRGB(ULONG illuminant, ULONG observer,
                                                       char enable_chromatic_adaptation,
                                                       char mark_out_of_gamut_in_black_enabled,
                                                       __RGB_coordinate** RGB) {
    // Each of the three getters is stored_background_RGB on its own member, reported under
    // IImageSupport.
    return stored_background_RGB(&CQUASPECT_image_support::MandS_background_, IID_IImageSupport,
                                 illuminant, observer, enable_chromatic_adaptation,
                                 mark_out_of_gamut_in_black_enabled, RGB);
}

HRESULT CQUASPECT_image_support::GetMunsellN5BackgroundRGB(ULONG illuminant, ULONG observer,
                                                           char enable_chromatic_adaptation,
                                                           char mark_out_of_gamut_in_black_enabled,
                                                           __RGB_coordinate** RGB) {
    return stored_background_RGB(&CQUASPECT_image_support::N5_background_, IID_IImageSupport,
                                 illuminant, observer, enable_chromatic_adaptation,
                                 mark_out_of_gamut_in_black_enabled, RGB);
}

HRESULT CQUASPECT_image_support::GetMunsellN7BackgroundRGB(ULONG illuminant, ULONG observer,
                                                           char enable_chromatic_adaptation,
                                                           char mark_out_of_gamut_in_black_enabled,
                                                           __RGB_coordinate** RGB) {
    return stored_background_RGB(&CQUASPECT_image_support::N7_background_, IID_IImageSupport,
                                 illuminant, observer, enable_chromatic_adaptation,
                                 mark_out_of_gamut_in_black_enabled, RGB);
}

HRESULT CQUASPECT_image_support::GetBackgroundWhiteRGB(ULONG illuminant, ULONG observer,
                                                       char enable_chromatic_adaptation,
                                                       char mark_out_of_gamut_in_black_enabled,
                                                       __RGB_coordinate** RGB) {
    if (!component__zero_outputs(RGB))
        return E_POINTER;
    return component__run_method(
        IID_IImageSupport, [this] { lazy_initialise(); },
        [&] {
            const ULONG used_illuminant = illuminant__or_default(illuminant);
            const ULONG used_observer = observer__or_default(observer);
            const int gamut_mode =
                image_support__gamut_mode(mark_out_of_gamut_in_black_enabled != 0);
            // Adaptation follows the caller's flag directly; this method has no printer override.
            const bool adaptation = enable_chromatic_adaptation != 0;
            // The neutral axis lies at the illuminant's white-point chromaticity, and the LCh
            // builds below use chroma and hue 0.
            const colour_coordinates chromaticity =
                weights__get_white_chromaticity(used_illuminant, used_observer);
            auto lightness_white = [&](float L) {
                return colour__build(colour_CIE_LCh, used_illuminant, used_observer, L, 0, 0);
            };
            // Uncalibrated pairs keep lightness 100 unchanged.
            colour white = lightness_white(100);
            if (framework__is_calibrated(used_illuminant, used_observer)) {
                // The calibrated white luminance, at white-point chromaticity, gives the lightness
                // the search starts from.
                const float Y = framework__white_luminance(used_illuminant, used_observer);
                const colour device_white =
                    colour__build(colour_CIE_xyY, used_illuminant, used_observer, chromaticity[0],
                                  chromaticity[1], Y);
                float L = colour__get_CIE_LCh_coordinate(device_white, used_illuminant,
                                                         used_observer, 1, gamut_mode)[0];
                // The lightest neutral the device shows, in steps of half a unit of lightness.
                for (;;) {
                    const colour candidate = lightness_white(L);
                    const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(
                        candidate, used_illuminant, used_observer, 1, gamut_mode);
                    __XYZ_coordinate tested{XYZ[0], XYZ[1], XYZ[2]};
                    if (adaptation)
                        tested = framework__adapt(tested, used_illuminant, used_observer, true,
                                                  gamut_mode);
                    // The loop stops at the first in-gamut lightness, or once L is no longer above
                    // 0 by tolerance. For example, a start at 101.2 tests 101.2, 100.7 and 100.2,
                    // and stops at 100.2 if that one is in gamut.
                    if (framework__is_in_gamut(tested, used_illuminant, used_observer) ||
                        !tolerance__greater(L, 0.0f))
                        break;
                    L -= 0.5f;
                }
                // If stepping ended below 0, no neutral was found in gamut and lightness 100 is
                // used instead.
                white = tolerance__greater(0.0f, L) ? lightness_white(100) : lightness_white(L);
            }
            // The member is overwritten on every call, so it holds the white for the last
            // illuminant and observer asked for.
            white_background_ = white;
            const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(
                white, used_illuminant, used_observer, 1, gamut_mode);
            const device_RGB device = image_support__device_RGB_of_XYZ(
                {XYZ[0], XYZ[1], XYZ[2]}, used_illuminant, used_observer, adaptation, gamut_mode);
            // Unlike the stored-background getters, this reports the real in-gamut result. The
            // record is allocated last, so an earlier failure leaves *RGB null.
            return hand_out_record(
                __RGB_coordinate{device.R, device.G, device.B, device.in_gamut ? '\1' : '\0'}, RGB);
        },
        [RGB] { take_back(RGB); });
}

HRESULT CQUASPECT_image_support::GetBackgroundBlackRGB(ULONG illuminant, ULONG observer,
                                                       char enable_chromatic_adaptation,
                                                       char mark_out_of_gamut_in_black_enabled,
                                                       __RGB_coordinate** RGB) {
    if (!component__zero_outputs(RGB))
        return E_POINTER;
    return component__run_method(
        IID_IImageSupport, [this] { lazy_initialise(); },
        [&] {
            const ULONG used_illuminant = illuminant__or_default(illuminant);
            const ULONG used_observer = observer__or_default(observer);
            const int gamut_mode =
                image_support__gamut_mode(mark_out_of_gamut_in_black_enabled != 0);
            const colour_coordinates chromaticity =
                weights__get_white_chromaticity(used_illuminant, used_observer);
            // A neutral at the white point with luminance 0.001 rather than exactly 0, overwritten
            // on each call like white_background_.
            black_background_ = colour__build(colour_CIE_xyY, used_illuminant, used_observer,
                                              chromaticity[0], chromaticity[1], 0.001f);
            const colour_coordinates XYZ = colour__get_CIE_XYZ_coordinate(
                black_background_, used_illuminant, used_observer, 1, gamut_mode);
            const device_RGB device = image_support__device_RGB_of_XYZ(
                {XYZ[0], XYZ[1], XYZ[2]}, used_illuminant, used_observer,
                enable_chromatic_adaptation != 0, gamut_mode);
            return hand_out_record(
                __RGB_coordinate{device.R, device.G, device.B, device.in_gamut ? '\1' : '\0'}, RGB);
        },
        [RGB] { take_back(RGB); });
}

// IUserBackgroundColour

HRESULT CQUASPECT_image_support::GetUserBackgroundRGB(ULONG illuminant, ULONG observer,
                                                      char enable_chromatic_adaptation,
                                                      char mark_out_of_gamut_in_black_enabled,
                                                      __RGB_coordinate** RGB) {
    // Takes the same path as the stored getters, but failures are reported under
    // IUserBackgroundColour; with no user background the call returns S_OK with *RGB null.
    return stored_background_RGB(
        &CQUASPECT_image_support::user_background_, IID_IUserBackgroundColour, illuminant, observer,
        enable_chromatic_adaptation, mark_out_of_gamut_in_black_enabled, RGB);
}

HRESULT CQUASPECT_image_support::HasUserBackground(char* has_user_background) {
    if (!component__zero_outputs(has_user_background))
        return E_POINTER;
    // lazy_initialise runs first, so on the object's first call the answer reflects the user cache
    // file.
    return component__run_method(
        IID_IUserBackgroundColour, [this] { lazy_initialise(); },
        [&] {
            *has_user_background = has_user_background_ ? 1 : 0;
            return S_OK;
        },
        [has_user_background] { *has_user_background = 0; });
}

HRESULT CQUASPECT_image_support::SetUserBackground(__SpectralCurve* curve) {
    if (!curve)
        return E_POINTER;
    return component__run_method(
        IID_IUserBackgroundColour, [this] { lazy_initialise(); },
        [&] {
            // The new colour is checked completely before the current one or its cache file is
            // touched.
            if (curve->points > 0 && !curve->curve)
                return E_POINTER;
            // A zero-point curve with a null array passes the test above and arrives here; if the
            // result is a reflectance, check_renderable_background refuses it as empty.
            colour designed = background__designed_curve(curve->curve, curve->points, curve->first,
                                                         curve->step_size);
            check_renderable_background(designed);
            // Reached only after every check has passed, so a raised check leaves the stored
            // background and its file unchanged.
            return store_user_background(std::move(designed));
        },
        [] {});
}

HRESULT CQUASPECT_image_support::SetUserBackground_XYZ(float X, float Y, float Z, ULONG illuminant,
                                                       ULONG observer) {
    return component__run_method(
        IID_IUserBackgroundColour, [this] { lazy_initialise(); },
        [&] {
            // The illuminant and observer are used as passed, without the default substitution the
            // getters apply.
            colour background = colour__build(colour_CIE_XYZ, illuminant, observer, X, Y, Z);
            check_renderable_background(background);
            return store_user_background(std::move(background));
        },
        [] {});
}

HRESULT CQUASPECT_image_support::store_user_background(colour background) {
    // The cache file first: when it cannot be written, the object keeps what the file keeps.
    background__save(background_file_user, background);
    // The old colour is disposed only after the save has returned; a save that raises leaves the
    // member and the flag untouched.
    colour__dispose(user_background_);
    // Ownership moves into the member, leaving the parameter moved-from.
    user_background_ = std::move(background);
    has_user_background_ = true;
    return S_OK;
}

// IColourDifference

HRESULT CQUASPECT_image_support::colour_difference(
    std::uint32_t method, float standard_X, float standard_Y, float standard_Z, float batch_X,
    float batch_Y, float batch_Z, ULONG illuminant, ULONG observer, float* overall_delta,
    float* stimulus_L, float* stimulus_a, float* stimulus_b, float* stimulus_C, float* stimulus_h) {
    if (!component__zero_outputs(overall_delta, stimulus_L, stimulus_a, stimulus_b, stimulus_C,
                                 stimulus_h))
        return E_POINTER;
    return component__run_method(
        IID_IColourDifference, [this] { lazy_initialise(); },
        [&] {
            // Both colours are built under the same illuminant and observer, so the difference
            // compares them under one viewing condition.
            const colour standard = colour__build(colour_CIE_XYZ, illuminant, observer, standard_X,
                                                  standard_Y, standard_Z);
            const colour batch =
                colour__build(colour_CIE_XYZ, illuminant, observer, batch_X, batch_Y, batch_Z);
            // Adaptation on and gamut mode 5: they only matter for device colours.
            const colour_difference_components d =
                colour__difference_components(method, standard, batch, illuminant, observer, 1, 5);
            *overall_delta = d.E;
            *stimulus_L = d.L;
            *stimulus_a = d.a;
            *stimulus_b = d.b;
            *stimulus_C = d.C;
            *stimulus_h = d.H;
            return S_OK;
        },
        [&] {
            // The outputs are zeroed again on failure, so partial results written before the error
            // never reach the caller.
            component__zero_outputs(overall_delta, stimulus_L, stimulus_a, stimulus_b, stimulus_C,
                                    stimulus_h);
        });
}

HRESULT CQUASPECT_image_support::GetCIELabColourDifference(
    float standard_X, float standard_Y, float standard_Z, float batch_X, float batch_Y,
    float batch_Z, ULONG illuminant, ULONG observer, float* overall_delta, float* stimulus_L,
    float* stimulus_a, float* stimulus_b, float* stimulus_C, float* stimulus_h) {
    // The two public difference methods differ only in the method constant they pass on.
    return colour_difference(difference_CIE_Lab, standard_X, standard_Y, standard_Z, batch_X,
                             batch_Y, batch_Z, illuminant, observer, overall_delta, stimulus_L,
                             stimulus_a, stimulus_b, stimulus_C, stimulus_h);
}

HRESULT CQUASPECT_image_support::GetCMC2_1ColourDifference(
    float standard_X, float standard_Y, float standard_Z, float batch_X, float batch_Y,
    float batch_Z, ULONG illuminant, ULONG observer, float* overall_delta, float* stimulus_L,
    float* stimulus_a, float* stimulus_b, float* stimulus_C, float* stimulus_h) {
    return colour_difference(difference_CMC_2_1, standard_X, standard_Y, standard_Z, batch_X,
                             batch_Y, batch_Z, illuminant, observer, overall_delta, stimulus_L,
                             stimulus_a, stimulus_b, stimulus_C, stimulus_h);
}

// ICalibrationData

HRESULT CQUASPECT_image_support::GetTimeStampOfLastCalibration(ULONG illuminant, ULONG observer,
                                                               ULONG* time_of_last_calibration) {
    if (!component__zero_outputs(time_of_last_calibration))
        return E_POINTER;
    return component__run_method(
        IID_ICalibrationData, [this] { lazy_initialise(); },
        [&] {
            // The monitor's time for the pair as passed, or the printer's while the printer
            // flag is set; as the Framework gives it.
            *time_of_last_calibration =
                static_cast<ULONG>(framework__time_of_last_calibration(illuminant, observer));
            // The Framework's value is narrowed to ULONG; illuminant and observer reach it without
            // default substitution.
            return S_OK;
        },
        [time_of_last_calibration] { *time_of_last_calibration = 0; });
}

// ICoordinateTranslations, ICoordinateTranslations2: both report failures under the identifier
// of ICoordinateTranslations2. They need no object state, but the reference white comes from
// the Framework, so the library is started when no earlier call has started it.

HRESULT CQUASPECT_image_support::XYZ_to_Lab(__XYZ_coordinate* XYZ, ULONG target_illuminant,
                                            ULONG target_observer, __Lab_coordinate** Lab) {
    // Lab is zeroed before XYZ is tested, so a null XYZ still leaves *Lab null.
    if (!component__zero_outputs(Lab) || !XYZ)
        return E_POINTER;
    // The setup only starts the library and loads no backgrounds, so translations do not depend on
    // the background files.
    return component__run_method(
        IID_ICoordinateTranslations2, [] { start_library(); },
        [&] {
            const colour_coordinates value =
                translate__XYZ_to_Lab({XYZ->X, XYZ->Y, XYZ->Z}, target_illuminant, target_observer);
            // The caller owns the returned record and frees it with CoTaskMemFree.
            return hand_out_record(__Lab_coordinate{value[0], value[1], value[2]}, Lab);
        },
        [Lab] { *Lab = nullptr; });
}

HRESULT CQUASPECT_image_support::XYZ_to_LCh(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                                            __LCh_coordinate** LCh) {
    if (!component__zero_outputs(LCh) || !XYZ)
        return E_POINTER;
    // The setup is the same as in XYZ_to_Lab: the library is started and no object state is
    // touched.
    return component__run_method(
        IID_ICoordinateTranslations2, [] { start_library(); },
        [&] {
            const colour_coordinates value =
                translate__XYZ_to_LCh({XYZ->X, XYZ->Y, XYZ->Z}, illuminant, observer);
            return hand_out_record(__LCh_coordinate{value[0], value[1], value[2]}, LCh);
        },
        [LCh] { *LCh = nullptr; });
}
