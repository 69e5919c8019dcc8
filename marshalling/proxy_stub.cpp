/*
 * Implements the registration and class-object logic that the exports of each interface-definition
 * module forward to. register_server and unregister_server walk a null-terminated list of
 * proxy_file_info tables and rewrite keys under HKEY_CLASSES_ROOT inside one registry::update
 * callback. get_class_object and can_unload_now share a single static factory, whose reference
 * count is the only state kept between calls.
 */
#include "marshalling/proxy_stub.h"

#include "platform/registry.h"

#include <atomic>

namespace proxy_stub {

namespace {

// Both key helpers build paths relative to HKEY_CLASSES_ROOT from the formatted text of the
// identifier.
std::string interface_key(const IID& iid) {
    return "Interface\\" + guid_format(iid);
}
std::string class_key(const CLSID& clsid) {
    return "CLSID\\" + guid_format(clsid);
}

// The proxy/stub class object. It exists once per module; its count only tracks holders so
// that DllCanUnloadNow can answer.
class factory final : public IUnknown {
public:
    // Only IUnknown is offered. Any other interface leaves *object null and returns E_NOINTERFACE,
    // and a null out pointer gets E_POINTER.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    // The object is static, so Release never destroys it, and the count serves only held().
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }
    bool held() const { return references_ != 0; }

private:
    std::atomic<ULONG> references_{0};
};

// One instance per module, with no holders at load.
factory the_factory;

} // namespace

// A linear scan that compares identifiers by value and stops at the null terminator, so the list
// must end in one.
const proxy_file_info* find(proxy_file_list list, const IID& iid) {
    for (; *list; ++list)
        if (*(*list)->iid == iid)
            return *list;
    return nullptr;
}

HRESULT register_server(proxy_file_list list, const CLSID& clsid, const std::string& module_path) {
    // An empty path is refused before any registry change.
    if (module_path.empty())
        return E_UNEXPECTED;
    const std::string clsid_text = guid_format(clsid);
    return registry::update([&](registry::store& store) {
        const std::string server = class_key(clsid);
        store.set_value(HKEY_CLASSES_ROOT, server, "", "PSFactoryBuffer");
        store.set_value(HKEY_CLASSES_ROOT, server + "\\InprocServer32", "", module_path);
        store.set_value(HKEY_CLASSES_ROOT, server + "\\InprocServer32", "ThreadingModel", "Both");
        for (proxy_file_list entry = list; *entry; ++entry) {
            const std::string key = interface_key(*(*entry)->iid);
            // Clearing the interface key first drops subkeys left by an earlier registration, such
            // as a BaseInterface that the current table no longer has.
            store.delete_tree(HKEY_CLASSES_ROOT, key);
            store.set_value(HKEY_CLASSES_ROOT, key, "", (*entry)->name);
            store.set_value(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", "", clsid_text);
            store.set_value(HKEY_CLASSES_ROOT, key + "\\NumMethods", "",
                            std::to_string((*entry)->methods));
            // A null base means IUnknown, for which no BaseInterface key is written.
            if ((*entry)->base)
                store.set_value(HKEY_CLASSES_ROOT, key + "\\BaseInterface", "",
                                guid_format(*(*entry)->base));
        }
        // Unlike the callback of unregister_server, this one reports true even when the values
        // were already present.
        return true;
    });
}

HRESULT unregister_server(proxy_file_list list, const CLSID& clsid,
                          const std::string& module_path) {
    const std::string clsid_text = guid_format(clsid);
    return registry::update([&](registry::store& store) {
        bool changed = false;
        for (proxy_file_list entry = list; *entry; ++entry) {
            const std::string key = interface_key(*(*entry)->iid);
            // An interface key is deleted only when its ProxyStubClsid32 parses to this class
            // identifier. A missing value, or one naming another server, keeps the key.
            auto server = store.get_value(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", "");
            if (server && guid_parse(*server) == clsid)
                changed |= store.delete_tree(HKEY_CLASSES_ROOT, key);
        }
        const std::string server = class_key(clsid);
        auto path = store.get_value(HKEY_CLASSES_ROOT, server + "\\InprocServer32", "");
        // The class key is deleted only when its server path equals module_path exactly, as a
        // string comparison.
        if (path && *path == module_path)
            changed |= store.delete_tree(HKEY_CLASSES_ROOT, server);
        // True only if some delete_tree call reported a deletion.
        return changed;
    });
}

// The out pointer is cleared before the class check, so every failure after the null test leaves
// it null.
HRESULT get_class_object(const CLSID& own, REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != own)
        return CLASS_E_CLASSNOTAVAILABLE;
    return the_factory.QueryInterface(iid, object);
}

HRESULT can_unload_now() {
    // S_FALSE while any reference taken through QueryInterface is still outstanding.
    return the_factory.held() ? S_FALSE : S_OK;
}

} // namespace proxy_stub
