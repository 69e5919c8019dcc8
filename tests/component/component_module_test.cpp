// The component as a caller sees it: loaded from the registry, through its exports and
// interfaces.

#include "component/image_support_interfaces.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The registry path of the component's class key, used both to read it and to check that it is
// removed.
const std::string clsid_key = "CLSID\\" + guid_format(CLSID_QUASPECT_image_support);

// Each test registers the module again and opens it with dlopen, so the exports can be called
// directly as well as through the COM runtime.
class ComponentModule : public testing::Test {
protected:
    void SetUp() override {
        // COM is initialised before registration and before any CoCreateInstance call. TearDown
        // balances it with CoUninitialize.
        CoInitialize(nullptr);
        ASSERT_EQ(register_module(COMPONENT_MODULE_PATH), S_OK);
        // The same handle the runtime holds, for calling the exports directly.
        module_ = dlopen(COMPONENT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr);
        // Both exports must be found, or the test stops before it calls a null function pointer.
        can_unload_ = reinterpret_cast<DllCanUnloadNow_fn>(dlsym(module_, "DllCanUnloadNow"));
        get_class_object_ =
            reinterpret_cast<DllGetClassObject_fn>(dlsym(module_, "DllGetClassObject"));
        ASSERT_NE(can_unload_, nullptr);
        ASSERT_NE(get_class_object_, nullptr);
    }
    void TearDown() override {
        // This drops only the test's own handle. CoFreeUnusedLibraries then lets the runtime
        // unload the module if DllCanUnloadNow allows it, and this must happen before
        // CoUninitialize.
        dlclose(module_);
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // create goes through the registry, unlike the direct exports. A failure is recorded as a test
    // failure but still returns null, so callers check the result with ASSERT_NE.
    template <class Interface> Interface* create(REFIID iid) {
        Interface* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER, iid,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    void* module_ = nullptr;
    DllCanUnloadNow_fn can_unload_ = nullptr;
    DllGetClassObject_fn get_class_object_ = nullptr;
};

// Reads every value that registration writes, then unregisters. The component's keys must
// disappear while the shared CLSID key and another class's key stay.
TEST_F(ComponentModule, RegistrationWritesTheProgIdsClassKeyAndTypeLibrary) {
    using registry::get_value;
    const std::string versioned = "CorvantixQUASPECT_image_support.QUASPECT_image_support.1";
    const std::string independent = "CorvantixQUASPECT_image_support.QUASPECT_image_support";
    const std::string clsid = guid_format(CLSID_QUASPECT_image_support);
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, versioned), "QUASPECT_image_support Class");
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, versioned + "\\CLSID"), clsid);
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, independent + "\\CLSID"), clsid);
    // CurVer links the version-independent ProgID to the versioned one, which ends in ".1".
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, independent + "\\CurVer"), versioned);
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, clsid_key), "QUASPECT_image_support Class");
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, clsid_key + "\\ProgID"), versioned);
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, clsid_key + "\\VersionIndependentProgID"), independent);
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, clsid_key + "\\InprocServer32"),
              std::string(COMPONENT_MODULE_PATH));
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, clsid_key + "\\InprocServer32", "ThreadingModel"),
              "Both");
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, clsid_key + "\\TypeLib"),
              "{6FCF3A58-9EF0-44B3-BFE7-B31FC7C91AA4}");
    EXPECT_EQ(get_value(HKEY_CLASSES_ROOT, "TypeLib\\{6FCF3A58-9EF0-44B3-BFE7-B31FC7C91AA4}\\1.0"),
              "CorvantixQUASPECT_image_support 1.0 Type Library");

    // Something else registered under CLSID survives the component's unregistration.
    ASSERT_EQ(registry::set_value(HKEY_CLASSES_ROOT,
                                  "CLSID\\{11111111-2222-3333-4444-555555555555}", "",
                                  "another class"),
              S_OK);
    // A foreign key under CLSID is in place before unregistering, so the test shows that only the
    // component's own class key is removed.
    ASSERT_EQ(unregister_module(COMPONENT_MODULE_PATH), S_OK);
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, versioned));
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, independent));
    EXPECT_FALSE(registry::key_exists(HKEY_CLASSES_ROOT, clsid_key));
    EXPECT_FALSE(
        registry::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\{6FCF3A58-9EF0-44B3-BFE7-B31FC7C91AA4}"));
    EXPECT_TRUE(registry::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_TRUE(
        registry::key_exists(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}"));
}

TEST_F(ComponentModule, AboutDescribesTheComponent) {
    IAbout* about = create<IAbout>(IID_IAbout);
    ASSERT_NE(about, nullptr);
    // bstr_holder owns each returned BSTR through out() and frees it on destruction.
    bstr_holder name, version, build, copyright;
    EXPECT_EQ(about->get_name(name.out()), S_OK);
    EXPECT_EQ(about->get_release_version(version.out()), S_OK);
    EXPECT_EQ(about->get_build(build.out()), S_OK);
    EXPECT_EQ(about->get_copyright(copyright.out()), S_OK);
    EXPECT_EQ(name.utf8(), "CorvantixQUASPECT_image_support");
    EXPECT_EQ(version.utf8(), "12,0,0");
    EXPECT_EQ(build.utf8(), "2");
    EXPECT_NE(copyright.utf8().find("Corvantix"), std::string::npos);
    // A null out pointer is refused with E_POINTER rather than written through.
    EXPECT_EQ(about->get_name(nullptr), E_POINTER);
    EXPECT_EQ(about->get_copyright(nullptr), E_POINTER);
    about->Release();
}

// Aggregation is refused whatever outer object is offered, here the factory itself. The factory
// cannot create IClassFactory, and an unknown class ID is refused.
TEST_F(ComponentModule, ClassObjectRefusesAggregationAndOtherClasses) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get_class_object_(CLSID_QUASPECT_image_support, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory)),
              S_OK);
    // A non-null sentinel shows that each failing call writes null into the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IAbout, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    factory->Release();

    object = reinterpret_cast<void*>(1);
    // IID_IAbout stands in for a class ID here. Any class ID other than the component's gives
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(get_class_object_(IID_IAbout, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(get_class_object_(CLSID_QUASPECT_image_support, IID_IClassFactory, nullptr),
              E_POINTER);
}

// Unloading is refused while any object lives or any server lock is held, even after the last
// object is released.
TEST_F(ComponentModule, UnloadIsRefusedWhileObjectsOrServerLocksRemain) {
    EXPECT_EQ(can_unload_(), S_OK);
    IAbout* about = create<IAbout>(IID_IAbout);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(can_unload_(), S_FALSE);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(get_class_object_(CLSID_QUASPECT_image_support, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(1);
    about->Release();
    EXPECT_EQ(can_unload_(), S_FALSE);
    factory->LockServer(0);
    // The factory is still held at this point, yet unloading is allowed, so a held class object
    // does not count, only objects and server locks do.
    EXPECT_EQ(can_unload_(), S_OK);
    factory->Release();
}

// Checks COM identity: every interface leads back to one object, and the two translation
// interfaces share one pointer.
TEST_F(ComponentModule, AnswersEveryInterfaceOnOneObject) {
    IUnknown* unknown = create<IUnknown>(IID_IUnknown);
    ASSERT_NE(unknown, nullptr);
    void* about = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IAbout, &about), S_OK);
    // The IAbout pointer equals the IUnknown pointer.
    EXPECT_EQ(about, unknown) << "IUnknown and IAbout share one table";

    for (const IID* iid : {&IID_IImageSupport, &IID_IUserBackgroundColour, &IID_IColourDifference,
                           &IID_IWriteColour, &IID_ICalibrationData, &IID_ISupportErrorInfo}) {
        SCOPED_TRACE(guid_format(*iid));
        IUnknown* part = nullptr;
        ASSERT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(&part)), S_OK);
        // Every interface leads back to the same object.
        IUnknown* identity = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, unknown);
        // Each QueryInterface took a reference, so each is released here. This lets the final
        // Release return 0.
        identity->Release();
        part->Release();
    }

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_ICoordinateTranslations, &first), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IID_ICoordinateTranslations2, &second), S_OK);
    // Both translation interfaces return one pointer, which works only because the second
    // interface keeps the first one's slots.
    EXPECT_EQ(first, second);
    // Slot 4 is XYZ_to_LCh through either pointer: its null retval check answers.
    EXPECT_EQ(static_cast<ICoordinateTranslations2*>(first)->XYZ_to_LCh(nullptr, 1, 1, nullptr),
              E_POINTER);
    static_cast<IUnknown*>(first)->Release();
    static_cast<IUnknown*>(second)->Release();

    void* none = reinterpret_cast<void*>(1);
    // IClassFactory is not on the object, so the sentinel is cleared.
    EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    static_cast<IUnknown*>(about)->Release();
    // Release returns 0 once every reference taken above is given back, and the object is
    // destroyed at that point.
    EXPECT_EQ(unknown->Release(), 0u);
}

// Exactly the eight listed interfaces answer S_OK. IUnknown and ISupportErrorInfo itself answer
// S_FALSE.
TEST_F(ComponentModule, SupportsErrorInfoForItsEightInterfacesOnly) {
    ISupportErrorInfo* support = create<ISupportErrorInfo>(IID_ISupportErrorInfo);
    ASSERT_NE(support, nullptr);
    for (const IID* iid : {&IID_IAbout, &IID_IImageSupport, &IID_IUserBackgroundColour,
                           &IID_IColourDifference, &IID_IWriteColour, &IID_ICalibrationData,
                           &IID_ICoordinateTranslations, &IID_ICoordinateTranslations2})
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK) << guid_format(*iid);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
    support->Release();
}

// One null out pointer makes the call fail with E_POINTER, yet every other output must already be
// cleared: 7s become 0 and the preset pointer becomes null.
TEST_F(ComponentModule, NullOutPointersAnswerEPointerAfterTheOthersAreZeroed) {
    IImageSupport* image = create<IImageSupport>(IID_IImageSupport);
    ASSERT_NE(image, nullptr);
    char in_gamut = 7;
    std::uint16_t r = 7, g = 7, b = 7;
    __RGB_coordinate dummy{};
    __RGB_coordinate* rgb = &dummy;
    EXPECT_EQ(image->GetTileData(0, 1, 1, 50, 50, 50, 0, 0, &in_gamut, &r, &g, &b, nullptr, &rgb),
              E_POINTER);
    EXPECT_EQ(in_gamut, 0);
    EXPECT_EQ(r + g + b, 0);
    EXPECT_EQ(rgb, nullptr);

    IColourDifference* difference = nullptr;
    ASSERT_EQ(image->QueryInterface(IID_IColourDifference, reinterpret_cast<void**>(&difference)),
              S_OK);
    // The values start at 1, and the third output pointer is null, so any value left at 1 after
    // the call shows an output that was not zeroed.
    float values[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(difference->GetCMC2_1ColourDifference(1, 1, 1, 1, 1, 1, 1, 1, &values[0], &values[1],
                                                    nullptr, &values[2], &values[3], &values[4]),
              E_POINTER);
    for (float v : values)
        EXPECT_EQ(v, 0.0f);
    difference->Release();
    image->Release();
}

} // namespace
