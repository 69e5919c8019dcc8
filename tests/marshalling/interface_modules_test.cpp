/*
 * Checks the interface definitions and the two proxy/stub modules built from them. Slot numbers
 * are read from member-function pointers under the Itanium ABI and compared with fixed tables.
 * Each module is loaded with dlopen to check its interface list: order, class id, and the
 * identifier and method count of interfaces the two lists share. Further tests cover the
 * class-object entry point and registration. Registration must write exactly each module's
 * registry entries, let the module registered last serve the shared interfaces, and on
 * unregistering remove only what the module still serves.
 */
#include "marshalling/interface_definitions.h"
#include "marshalling/proxy_stub.h"
#include "platform/com_runtime.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of its
// slot in the vtable, so the slot order of the definitions can be checked without an object.
template <class I, class R, class... A> std::size_t slot_of(R (I::*method)(A...)) {
    // Matches the Itanium layout of a member-function pointer: a function word and a
    // this-adjustment.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } representation;
    // Fails compilation if member-function pointers are not two words here.
    static_assert(sizeof(representation) == sizeof(method));
    std::memcpy(&representation, &method, sizeof representation);
    // Only meaningful for virtual functions. On a 64-bit build, ptr 25 gives (25 - 1) / 8 = slot
    // 3, the first slot after IUnknown's three methods.
    return (representation.ptr - 1) / sizeof(void*);
}

// Each row holds a method, its computed slot and its expected slot; a wrong order or a missing
// method in a definition moves the slots after it.
TEST(InterfaceDefinitions, MethodsSitInTheirSlots) {
    struct row {
        const char* method;
        std::size_t slot;
        std::size_t expected;
    };
    const row rows[] = {
        {"IAbout::get_copyright", slot_of(&IAbout::get_copyright), 6},
        {"IBackgroundColours::BlackBackground", slot_of(&IBackgroundColours::BlackBackground), 7},
        {"ICalibrateMonitor::CalibrationStep", slot_of(&ICalibrateMonitor::CalibrationStep), 5},
        {"IChromaticAdaptation::AdaptXYZ", slot_of(&IChromaticAdaptation::AdaptXYZ), 3},
        {"IChromaticAdaptation::AdaptXYZToDevice", slot_of(&IChromaticAdaptation::AdaptXYZToDevice),
         4},
        {"ICoordinateTranslations::XYZ_to_Lab", slot_of(&ICoordinateTranslations::XYZ_to_Lab), 3},
        {"ICurveTranslations2::CurveToLCh", slot_of(&ICurveTranslations2::CurveToLCh), 5},
        {"ICurveTranslations2::xyYToCurve", slot_of(&ICurveTranslations2::xyYToCurve), 12},
        {"IIlluminant2::IsIlluminant", slot_of(&IIlluminant2::IsIlluminant), 4},
        {"IIlluminant2::IlluminantCurve", slot_of(&IIlluminant2::IlluminantCurve), 8},
        {"IIlluminant2::IlluminantCodes", slot_of(&IIlluminant2::IlluminantCodes), 9},
        {"IIlluminant_Observer::PairName", slot_of(&IIlluminant_Observer::PairName), 5},
        {"ILab_to_RGB::TranslateLab", slot_of(&ILab_to_RGB::TranslateLab), 3},
        {"IMonitorCalibrationData::IsCalibrated", slot_of(&IMonitorCalibrationData::IsCalibrated),
         3},
        {"IMonitorCalibrationData::TimeOfLastCalibration",
         slot_of(&IMonitorCalibrationData::TimeOfLastCalibration), 4},
        {"IMonitorCalibrationData::IsInGamut", slot_of(&IMonitorCalibrationData::IsInGamut), 6},
        {"IMonitorCalibrationData::TranslateXYZRecord",
         slot_of(&IMonitorCalibrationData::TranslateXYZRecord), 7},
        {"IMonitorCalibrationData::TranslateRGBRecord",
         slot_of(&IMonitorCalibrationData::TranslateRGBRecord), 8},
        {"IMonitorCalibrationData::WhiteLuminance",
         slot_of(&IMonitorCalibrationData::WhiteLuminance), 9},
        {"IMonitorCalibrationData::ReloadCalibration",
         slot_of(&IMonitorCalibrationData::ReloadCalibration), 10},
        {"IObserver2::IsObserver", slot_of(&IObserver2::IsObserver), 4},
        {"IObserver2::ObserverCodes", slot_of(&IObserver2::ObserverCodes), 6},
        {"IPrinterCalibrationData::TimeOfLastCalibration",
         slot_of(&IPrinterCalibrationData::TimeOfLastCalibration), 4},
        {"IPrinterCalibrationData::IsInGamut", slot_of(&IPrinterCalibrationData::IsInGamut), 6},
        {"IPrinterCalibrationData::TranslateRGBRecord",
         slot_of(&IPrinterCalibrationData::TranslateRGBRecord), 8},
        {"IThreadInfo::ThreadId", slot_of(&IThreadInfo::ThreadId), 3},
        {"ITranslateCoordinate::XYZ_to_xyY", slot_of(&ITranslateCoordinate::XYZ_to_xyY), 8},
        {"ITranslateCoordinate::xyY_to_XYZ", slot_of(&ITranslateCoordinate::xyY_to_XYZ), 11},
        {"ITranslateCoordinate::XYZ_change", slot_of(&ITranslateCoordinate::XYZ_change), 23},
        {"ITranslateCoordinate::xyY_change", slot_of(&ITranslateCoordinate::xyY_change), 27},
        {"ITranslateCoordinateToRGB::xyY_to_RGB", slot_of(&ITranslateCoordinateToRGB::xyY_to_RGB),
         7},
        {"ITranslate_XYZ_to_MonitorRGB::TranslateXYZ",
         slot_of(&ITranslate_XYZ_to_MonitorRGB::TranslateXYZ), 4},
        {"ITranslate_XYZ_to_MonitorRGB::TranslateXYZList",
         slot_of(&ITranslate_XYZ_to_MonitorRGB::TranslateXYZList), 5},
        {"ITranslate_XYZ_to_PrinterRGB::TranslateXYZList",
         slot_of(&ITranslate_XYZ_to_PrinterRGB::TranslateXYZList), 3},
        {"IWeights::WhitePoint", slot_of(&IWeights::WhitePoint), 5},
        {"IWeights::WhiteChromaticity", slot_of(&IWeights::WhiteChromaticity), 6},
        {"IWeights::WeightSet", slot_of(&IWeights::WeightSet), 9},
        {"IXYZs_to_RGBs::TranslateList", slot_of(&IXYZs_to_RGBs::TranslateList), 5},
        {"IMonitorCalibration::Calibrate", slot_of(&IMonitorCalibration::Calibrate), 3},
        {"IMonitorCalibrationZephylOnly::CalibrationState",
         slot_of(&IMonitorCalibrationZephylOnly::CalibrationState), 4},
        {"IXYZ_to_RGB2::TranslateXYZ", slot_of(&IXYZ_to_RGB2::TranslateXYZ), 4},
    };
    // The method name in the failure message tells which row broke.
    for (const row& r : rows)
        EXPECT_EQ(r.slot, r.expected) << r.method;
}

// A loaded interface module and its list.
struct loaded_module {
    // RTLD_NOW resolves every symbol at load time; RTLD_LOCAL keeps each module's exports out of
    // the global scope, so both modules can be loaded at once although they export the same entry
    // points.
    explicit loaded_module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle)
            return;
        // GetProxyDllInfo fills the interface list and the module's class id; without it both stay
        // null, which the tests check.
        auto info = reinterpret_cast<void (*)(proxy_file_list*, const CLSID**)>(
            dlsym(handle, "GetProxyDllInfo"));
        if (info)
            info(&list, &clsid);
        // Either entry point stays null if the module does not export it.
        get_class_object =
            reinterpret_cast<DllGetClassObject_fn>(dlsym(handle, "DllGetClassObject"));
        can_unload_now = reinterpret_cast<DllCanUnloadNow_fn>(dlsym(handle, "DllCanUnloadNow"));
    }
    ~loaded_module() {
        // A module that failed to load has nothing to close.
        if (handle)
            dlclose(handle);
    }
    // Walks the null-terminated list; a module without a list gives an empty vector.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (proxy_file_list entry = list; entry && *entry; ++entry)
            out.push_back((*entry)->name);
        return out;
    }

    void* handle;
    proxy_file_list list = nullptr;
    const CLSID* clsid = nullptr;
    DllGetClassObject_fn get_class_object = nullptr;
    DllCanUnloadNow_fn can_unload_now = nullptr;
};

// Expected names of the framework module, in list order.
const std::vector<std::string> framework_names = {"IAbout",
                                                  "IBackgroundColours",
                                                  "ICalibrateMonitor",
                                                  "IChromaticAdaptation",
                                                  "ICoordinateTranslations",
                                                  "ICurveTranslations",
                                                  "ICurveTranslations2",
                                                  "IIlluminant",
                                                  "IIlluminant2",
                                                  "IIlluminant_Observer",
                                                  "ILab_to_RGB",
                                                  "IMonitorCalibrationData",
                                                  "IObserver",
                                                  "IObserver2",
                                                  "IPrinterCalibrationData",
                                                  "IThreadInfo",
                                                  "ITranslateCoordinate",
                                                  "ITranslateCoordinateToRGB",
                                                  "ITranslate_XYZ_to_MonitorRGB",
                                                  "ITranslate_XYZ_to_PrinterRGB",
                                                  "IWeights",
                                                  "IXYZ_to_RGB",
                                                  "IXYZs_to_RGBs"};
// Expected names of the converter module, in list order.
const std::vector<std::string> converter_names = {
    "IAbout",      "ICalibrateMonitor",   "ICoordinateTranslations",
    "ILab_to_RGB", "IMonitorCalibration", "IMonitorCalibrationZephylOnly",
    "IXYZ_to_RGB", "IXYZ_to_RGB2",        "IXYZs_to_RGBs"};
// Exactly the interfaces found in both lists above.
const std::vector<std::string> shared_names = {
    "IAbout",      "ICalibrateMonitor", "ICoordinateTranslations",
    "ILab_to_RGB", "IXYZ_to_RGB",       "IXYZs_to_RGBs"};
// Class id the converter module must report for itself.
constexpr CLSID CLSID_XYZ_to_RGBPS = make_guid("{C950F403-8B4B-42EB-9C55-4121A08B9AA2}");

TEST(InterfaceModules, ListsHoldTheirInterfacesInOrder) {
    loaded_module framework(FRAMEWORK_PS_PATH);
    loaded_module converter(XYZ_TO_RGB_PS_PATH);
    // dlerror explains a failed load.
    ASSERT_TRUE(framework.list && converter.list) << dlerror();
    EXPECT_EQ(framework.names(), framework_names);
    EXPECT_EQ(converter.names(), converter_names);
    // The framework module's class id is the identifier of IAbout, the first interface in its
    // list.
    EXPECT_EQ(*framework.clsid, IID_IAbout);
    EXPECT_EQ(*converter.clsid, CLSID_XYZ_to_RGBPS);

    // The interfaces both lists hold have the same identifier and slot count in both.
    for (const std::string& name : shared_names) {
        SCOPED_TRACE(name);
        const proxy_file_info* a = nullptr;
        const proxy_file_info* b = nullptr;
        // Looks the shared interface up by name in each list; a miss leaves the pointer null and
        // fails the assertion below.
        for (proxy_file_list e = framework.list; *e; ++e)
            if (name == (*e)->name)
                a = *e;
        for (proxy_file_list e = converter.list; *e; ++e)
            if (name == (*e)->name)
                b = *e;
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a->iid, *b->iid);
        EXPECT_EQ(a->methods, b->methods);
    }
    // Slot counts agree with the definitions' last slots.
    EXPECT_EQ(proxy_stub::find(framework.list, IID_IWeights)->methods,
              slot_of(&IWeights::WeightSet) + 1);
    EXPECT_EQ(proxy_stub::find(framework.list, IID_ITranslateCoordinate)->methods,
              slot_of(&ITranslateCoordinate::xyY_change) + 1);
    EXPECT_EQ(proxy_stub::find(framework.list, IID_IMonitorCalibrationData)->methods,
              slot_of(&IMonitorCalibrationData::ReloadCalibration) + 1);
    EXPECT_EQ(proxy_stub::find(converter.list, IID_IXYZ_to_RGB2)->methods,
              slot_of(&IXYZ_to_RGB2::TranslateXYZ) + 1);
    // find answers nullptr for an interface the list does not hold.
    EXPECT_EQ(proxy_stub::find(converter.list, IID_IWeights), nullptr);
}

TEST(InterfaceModules, ClassObjectOnlyForTheModulesOwnClass) {
    loaded_module framework(FRAMEWORK_PS_PATH);
    ASSERT_TRUE(framework.get_class_object && framework.can_unload_now);
    // A non-null start value shows whether the failing call clears the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(framework.get_class_object(CLSID_XYZ_to_RGBPS, IID_IUnknown, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // The right class, but a class factory is not offered.
    EXPECT_EQ(framework.get_class_object(IID_IAbout, IID_IClassFactory, &object), E_NOINTERFACE);

    ASSERT_EQ(framework.get_class_object(IID_IAbout, IID_IUnknown, &object), S_OK);
    ASSERT_NE(object, nullptr);
    // A live object keeps the module from unloading; after its release it may unload.
    EXPECT_EQ(framework.can_unload_now(), S_FALSE);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(framework.can_unload_now(), S_OK);
}

// Interface key's ProxyStubClsid32 value, or an empty string when there is none.
std::string interface_server(const IID& iid) {
    return registry::get_value(HKEY_CLASSES_ROOT,
                               "Interface\\" + guid_format(iid) + "\\ProxyStubClsid32")
        .value_or("");
}

TEST(InterfaceModules, RegistrationWritesAndRemovesExactlyItsEntries) {
    loaded_module framework(FRAMEWORK_PS_PATH);
    loaded_module converter(XYZ_TO_RGB_PS_PATH);
    ASSERT_TRUE(framework.list && converter.list);
    // An unrelated entry that must survive every step.
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT,
                                  "Interface\\{00000000-0000-0000-0000-000000000001}", "",
                                  "someone else's"),
              S_OK);

    ASSERT_EQ(register_module(FRAMEWORK_PS_PATH), S_OK);
    const std::string framework_clsid = guid_format(IID_IAbout);
    for (proxy_file_list e = framework.list; *e; ++e) {
        SCOPED_TRACE((*e)->name);
        // Every interface in the framework list points at the framework class and carries its name
        // as the default value.
        EXPECT_EQ(interface_server(*(*e)->iid), framework_clsid);
        EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, "Interface\\" + guid_format(*(*e)->iid)),
                  (*e)->name);
    }
    EXPECT_EQ(
        registry::get_value(HKEY_CLASSES_ROOT, "CLSID\\" + framework_clsid + "\\InprocServer32"),
        FRAMEWORK_PS_PATH);
    // IIlluminant2 is registered as derived from IIlluminant.
    EXPECT_EQ(registry::get_value(HKEY_CLASSES_ROOT, "Interface\\" + guid_format(IID_IIlluminant2) +
                                                         "\\BaseInterface"),
              guid_format(IID_IIlluminant));

    // The module registered last serves the shared interfaces.
    ASSERT_EQ(register_module(XYZ_TO_RGB_PS_PATH), S_OK);
    for (const std::string& name : shared_names) {
        SCOPED_TRACE(name);
        for (proxy_file_list e = framework.list; *e; ++e) {
            if (name == (*e)->name) {
                EXPECT_EQ(interface_server(*(*e)->iid), guid_format(CLSID_XYZ_to_RGBPS));
            }
        }
    }
    EXPECT_EQ(interface_server(IID_IWeights), framework_clsid);

    // Unregistering the framework module leaves what the converter module now serves.
    ASSERT_EQ(unregister_module(FRAMEWORK_PS_PATH), S_OK);
    EXPECT_EQ(interface_server(IID_IWeights), "");
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + framework_clsid));
    EXPECT_EQ(interface_server(IID_IXYZ_to_RGB), guid_format(CLSID_XYZ_to_RGBPS));
    EXPECT_EQ(interface_server(IID_IXYZ_to_RGB2), guid_format(CLSID_XYZ_to_RGBPS));

    ASSERT_EQ(unregister_module(XYZ_TO_RGB_PS_PATH), S_OK);
    // Loads the whole registry to list subkeys after both modules are gone.
    registry::store store;
    ASSERT_EQ(registry::load(store), S_OK);
    EXPECT_EQ(store.subkeys(HKEY_CLASSES_ROOT, "Interface"),
              std::vector<std::string>{"{00000000-0000-0000-0000-000000000001}"});
    EXPECT_TRUE(store.subkeys(HKEY_CLASSES_ROOT, "CLSID").empty());
}

} // namespace
