// Corvantix_Tanagrin_XYZ_to_RGBPS: the interface definitions of the XYZ-to-RGB converter.

#include "marshalling/interface_definitions.h"
#include "marshalling/proxy_stub.h"
#include "platform/module_path.h"

namespace {

// The class identifier that class-object requests, GetProxyDllInfo, registration and
// unregistration all share; every place that names this class uses this one value.
constexpr CLSID CLSID_XYZ_to_RGBPS = make_guid("{C950F403-8B4B-42EB-9C55-4121A08B9AA2}");

// The six interfaces this list shares with the Framework's have the same shapes there.
constexpr proxy_file_info IAbout_info{"IAbout", &IID_IAbout, nullptr, 7};
constexpr proxy_file_info ICalibrateMonitor_info{"ICalibrateMonitor", &IID_ICalibrateMonitor,
                                                 nullptr, 6};
constexpr proxy_file_info ICoordinateTranslations_info{"ICoordinateTranslations",
                                                       &IID_ICoordinateTranslations, nullptr, 4};
constexpr proxy_file_info ILab_to_RGB_info{"ILab_to_RGB", &IID_ILab_to_RGB, nullptr, 4};
constexpr proxy_file_info IMonitorCalibration_info{"IMonitorCalibration", &IID_IMonitorCalibration,
                                                   nullptr, 4};
constexpr proxy_file_info IMonitorCalibrationZephylOnly_info{
    "IMonitorCalibrationZephylOnly", &IID_IMonitorCalibrationZephylOnly, nullptr, 5};
constexpr proxy_file_info IXYZ_to_RGB_info{"IXYZ_to_RGB", &IID_IXYZ_to_RGB, nullptr, 5};
constexpr proxy_file_info IXYZ_to_RGB2_info{"IXYZ_to_RGB2", &IID_IXYZ_to_RGB2, nullptr, 5};
constexpr proxy_file_info IXYZs_to_RGBs_info{"IXYZs_to_RGBs", &IID_IXYZs_to_RGBs, nullptr, 6};

// The list ends with a null entry, so it can be walked without a separate count; GetProxyDllInfo
// hands it out as is, and the two registration calls receive it.
constexpr const proxy_file_info* converter_list[] = {
    &IAbout_info,      &ICalibrateMonitor_info,   &ICoordinateTranslations_info,
    &ILab_to_RGB_info, &IMonitorCalibration_info, &IMonitorCalibrationZephylOnly_info,
    &IXYZ_to_RGB_info, &IXYZ_to_RGB2_info,        &IXYZs_to_RGBs_info,
    nullptr,
};
// Nine interfaces plus the null end marker; adding or removing an interface without updating this
// count fails the build.
static_assert(std::size(converter_list) == 9 + 1);

// Passing the address of a function defined here makes module_path_of name the shared module that
// holds this code, so registration receives this library's own file wherever it was loaded from.
std::string own_path() {
    return module_path_of(reinterpret_cast<const void*>(&own_path));
}

} // namespace

QUASPECT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return proxy_stub::get_class_object(CLSID_XYZ_to_RGBPS, clsid, iid, object);
}

QUASPECT_EXPORT HRESULT DllCanUnloadNow() {
    return proxy_stub::can_unload_now();
}

// Either out-pointer may be null, and only non-null ones are filled; both hand out static storage
// that lasts as long as the module stays loaded.
QUASPECT_EXPORT void GetProxyDllInfo(proxy_file_list* list, const CLSID** clsid) {
    if (list)
        *list = converter_list;
    if (clsid)
        *clsid = &CLSID_XYZ_to_RGBPS;
}

QUASPECT_EXPORT HRESULT DllRegisterServer() {
    return proxy_stub::register_server(converter_list, CLSID_XYZ_to_RGBPS, own_path());
}

QUASPECT_EXPORT HRESULT DllUnregisterServer() {
    return proxy_stub::unregister_server(converter_list, CLSID_XYZ_to_RGBPS, own_path());
}
