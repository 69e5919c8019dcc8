#pragma once

// Creating objects of registered in-process classes: the default value of the key
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names a shared module, which is loaded with dlopen
// and asked for its class object through its DllGetClassObject export.

#include "platform/com_types.h"

#include <thread>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Per-thread initialisation: S_OK the first time on a thread, S_FALSE when already initialised.
QUASPECT_PLATFORM_API HRESULT CoInitialize(void* reserved);
QUASPECT_PLATFORM_API HRESULT CoInitializeEx(void* reserved, DWORD flags);
QUASPECT_PLATFORM_API void CoUninitialize();

// The initialisation a long-lived owner (a library started on one thread and perhaps stopped on
// another) makes on the thread that starts it. end() calls CoUninitialize only on that same
// thread: ended from another thread, it leaves that other thread's own initialisation alone and
// the starting thread keeps its initialisation, as a thread that never uninitialises does.
class com_thread_initialisation {
public:
    void begin() {
        end();
        CoInitialize(nullptr);
        thread_ = std::this_thread::get_id();
        active_ = true;
    }
    void end() {
        if (active_ && thread_ == std::this_thread::get_id())
            CoUninitialize();
        active_ = false;
    }
    bool active() const { return active_; }

private:
    std::thread::id thread_;
    bool active_ = false;
};

QUASPECT_PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved,
                                               REFIID iid, void** object);
QUASPECT_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context,
                                               REFIID iid, void** object);

// Unloads every loaded module whose DllCanUnloadNow answers S_OK.
QUASPECT_PLATFORM_API void CoFreeUnusedLibraries();

// The entry points every in-process server module exports.
using DllGetClassObject_fn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNow_fn = HRESULT (*)();
using DllRegisterServer_fn = HRESULT (*)();
using DllUnregisterServer_fn = HRESULT (*)();

// Loads a module by path and calls its DllRegisterServer or DllUnregisterServer, as the
// platform's registration tool does. CO_E_DLLNOTFOUND when the module cannot be loaded,
// CO_E_ERRORINDLL when it lacks the export.
QUASPECT_PLATFORM_API HRESULT register_module(const char* path);
QUASPECT_PLATFORM_API HRESULT unregister_module(const char* path);
