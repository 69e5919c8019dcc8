#pragma once

// Pieces every in-process server module needs: its lock count and the standard class object
// of a class that cannot be aggregated. Header-only, so each module has its own.

#include "platform/com_types.h"

#include <atomic>
#include <new>

// Counts live objects and LockServer calls; the module may be unloaded when it is zero.
class module_lock_count {
public:
    void lock() { ++count_; }
    void unlock() { --count_; }
    long count() const { return count_; }
    HRESULT can_unload_now() const { return count_ == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<long> count_{0};
};

// The class object: lives as long as the module, hands out new objects through `create`,
// which allocates (E_OUTOFMEMORY on failure), locks the module and answers the query.
class standard_class_factory final : public IClassFactory {
public:
    using creator = HRESULT (*)(REFIID iid, void** object);

    standard_class_factory(creator create, module_lock_count& locks)
        : create_(create), locks_(locks) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The class object is cached for the life of the module; its count only tracks holders.
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override { return --references_; }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return create_(iid, object);
    }

    HRESULT LockServer(BOOL lock) override {
        if (lock)
            locks_.lock();
        else
            locks_.unlock();
        return S_OK;
    }

private:
    creator create_;
    module_lock_count& locks_;
    std::atomic<ULONG> references_{0};
};

// Allocates an object of the class (E_OUTOFMEMORY when that fails) and answers the query; an
// object whose query fails is destroyed again. The object starts with no reference of its own.
template <class Object> HRESULT server__create_object(REFIID iid, void** object) {
    auto* instance = new (std::nothrow) Object;
    if (!instance)
        return E_OUTOFMEMORY;
    const HRESULT hr = instance->QueryInterface(iid, object);
    if (FAILED(hr))
        delete instance;
    return hr;
}

// DllGetClassObject of a module serving one class: its class object for its own class,
// CLASS_E_CLASSNOTAVAILABLE for any other.
inline HRESULT server__get_class_object(REFCLSID requested, REFCLSID own,
                                        standard_class_factory& factory, REFIID iid,
                                        void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (requested != own)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}
