// CorvantixQUASPECT_FrameworkPS: the interface definitions of the Framework service.

#include "marshalling/interface_definitions.h"
#include "marshalling/proxy_stub.h"
#include "platform/module_path.h"

namespace {

// The module's class identifier is the identifier of the first interface of its list.
constexpr const CLSID& CLSID_FrameworkPS = IID_IAbout;

// Each table gives the interface's name, its identifier, its base (null for IUnknown) and its slot
// count including IUnknown's three. IAbout declares four methods, so 4 + 3 = 7. register_server
// writes this count as NumMethods just as it stands.
constexpr proxy_file_info IAbout_info{"IAbout", &IID_IAbout, nullptr, 7};
constexpr proxy_file_info IBackgroundColours_info{"IBackgroundColours", &IID_IBackgroundColours,
                                                  nullptr, 8};
constexpr proxy_file_info ICalibrateMonitor_info{"ICalibrateMonitor", &IID_ICalibrateMonitor,
                                                 nullptr, 6};
constexpr proxy_file_info IChromaticAdaptation_info{"IChromaticAdaptation",
                                                    &IID_IChromaticAdaptation, nullptr, 5};
constexpr proxy_file_info ICoordinateTranslations_info{"ICoordinateTranslations",
                                                       &IID_ICoordinateTranslations, nullptr, 4};
constexpr proxy_file_info ICurveTranslations_info{"ICurveTranslations", &IID_ICurveTranslations,
                                                  nullptr, 5};
// ICurveTranslations2 inherits the five slots of ICurveTranslations and adds eight, giving 13. Its
// base goes into the registry as BaseInterface.
constexpr proxy_file_info ICurveTranslations2_info{"ICurveTranslations2", &IID_ICurveTranslations2,
                                                   &IID_ICurveTranslations, 13};
constexpr proxy_file_info IIlluminant_info{"IIlluminant", &IID_IIlluminant, nullptr, 9};
// IIlluminant's nine slots plus IlluminantCodes give 10.
constexpr proxy_file_info IIlluminant2_info{"IIlluminant2", &IID_IIlluminant2, &IID_IIlluminant,
                                            10};
constexpr proxy_file_info IIlluminant_Observer_info{"IIlluminant_Observer",
                                                    &IID_IIlluminant_Observer, nullptr, 6};
constexpr proxy_file_info ILab_to_RGB_info{"ILab_to_RGB", &IID_ILab_to_RGB, nullptr, 4};
constexpr proxy_file_info IMonitorCalibrationData_info{"IMonitorCalibrationData",
                                                       &IID_IMonitorCalibrationData, nullptr, 11};
constexpr proxy_file_info IObserver_info{"IObserver", &IID_IObserver, nullptr, 6};
constexpr proxy_file_info IObserver2_info{"IObserver2", &IID_IObserver2, &IID_IObserver, 7};
constexpr proxy_file_info IPrinterCalibrationData_info{"IPrinterCalibrationData",
                                                       &IID_IPrinterCalibrationData, nullptr, 9};
constexpr proxy_file_info IThreadInfo_info{"IThreadInfo", &IID_IThreadInfo, nullptr, 4};
// Twenty-five translations plus IUnknown's three give 28.
constexpr proxy_file_info ITranslateCoordinate_info{"ITranslateCoordinate",
                                                    &IID_ITranslateCoordinate, nullptr, 28};
constexpr proxy_file_info ITranslateCoordinateToRGB_info{
    "ITranslateCoordinateToRGB", &IID_ITranslateCoordinateToRGB, nullptr, 8};
// The base is IXYZ_to_RGB, whose five slots plus TranslateXYZList give 6.
constexpr proxy_file_info ITranslate_XYZ_to_MonitorRGB_info{
    "ITranslate_XYZ_to_MonitorRGB", &IID_ITranslate_XYZ_to_MonitorRGB, &IID_IXYZ_to_RGB, 6};
// Derives directly from IUnknown, so there is no base and the count is 3 + 1 = 4.
constexpr proxy_file_info ITranslate_XYZ_to_PrinterRGB_info{
    "ITranslate_XYZ_to_PrinterRGB", &IID_ITranslate_XYZ_to_PrinterRGB, nullptr, 4};
constexpr proxy_file_info IWeights_info{"IWeights", &IID_IWeights, nullptr, 10};
constexpr proxy_file_info IXYZ_to_RGB_info{"IXYZ_to_RGB", &IID_IXYZ_to_RGB, nullptr, 5};
constexpr proxy_file_info IXYZs_to_RGBs_info{"IXYZs_to_RGBs", &IID_IXYZs_to_RGBs, nullptr, 6};

// The list order is the registration order. IAbout must stay first, because the module's class
// identifier is defined as IID_IAbout. The trailing null ends every walk over the list in find,
// register_server and unregister_server.
constexpr const proxy_file_info* framework_list[] = {
    &IAbout_info,
    &IBackgroundColours_info,
    &ICalibrateMonitor_info,
    &IChromaticAdaptation_info,
    &ICoordinateTranslations_info,
    &ICurveTranslations_info,
    &ICurveTranslations2_info,
    &IIlluminant_info,
    &IIlluminant2_info,
    &IIlluminant_Observer_info,
    &ILab_to_RGB_info,
    &IMonitorCalibrationData_info,
    &IObserver_info,
    &IObserver2_info,
    &IPrinterCalibrationData_info,
    &IThreadInfo_info,
    &ITranslateCoordinate_info,
    &ITranslateCoordinateToRGB_info,
    &ITranslate_XYZ_to_MonitorRGB_info,
    &ITranslate_XYZ_to_PrinterRGB_info,
    &IWeights_info,
    &IXYZ_to_RGB_info,
    &IXYZs_to_RGBs_info,
    nullptr,
};
// Twenty-three tables plus the terminator. Adding or removing a table without updating this count
// stops the build.
static_assert(std::size(framework_list) == 23 + 1);

// Passing the address of a function defined in this module lets module_path_of name the file this
// code was loaded from. register_server refuses an empty result, and unregister_server removes the
// class key only when its InprocServer32 value equals this path.
std::string own_path() {
    return module_path_of(reinterpret_cast<const void*>(&own_path));
}

} // namespace

// Only CLSID_FrameworkPS is served. Any other class identifier gets CLASS_E_CLASSNOTAVAILABLE and
// a null object.
QUASPECT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return proxy_stub::get_class_object(CLSID_FrameworkPS, clsid, iid, object);
}

// Answers S_OK only while no one holds the shared class object.
QUASPECT_EXPORT HRESULT DllCanUnloadNow() {
    return proxy_stub::can_unload_now();
}

// Either out pointer may be null and is then skipped. Both results point at namespace-scope
// constants, so they stay valid while the module is loaded.
QUASPECT_EXPORT void GetProxyDllInfo(proxy_file_list* list, const CLSID** clsid) {
    if (list)
        *list = framework_list;
    if (clsid)
        *clsid = &CLSID_FrameworkPS;
}

// Writes the class key and one interface key for each table of framework_list in a single registry
// change.
QUASPECT_EXPORT HRESULT DllRegisterServer() {
    return proxy_stub::register_server(framework_list, CLSID_FrameworkPS, own_path());
}

// Removes only the keys that still name this class identifier or this module's path, so interfaces
// re-registered by another module are left alone.
QUASPECT_EXPORT HRESULT DllUnregisterServer() {
    return proxy_stub::unregister_server(framework_list, CLSID_FrameworkPS, own_path());
}
