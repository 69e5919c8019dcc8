/*
 * Implements the per-thread error object. error_info is one reference-counted object that callers
 * fill through ICreateErrorInfo and read through IErrorInfo, and its cause string is reachable
 * only through a private IID. A thread-local slot holds one reference to the current error:
 * SetErrorInfo replaces it, and GetErrorInfo transfers it to the caller.
 */
#include "platform/error_info.h"

#include "platform/bstr.h"
#include "platform/registry.h"
#include "platform/task_memory.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// A null pointer becomes empty text; the text is copied, so the caller's buffer need not outlive
// the call.
std::u16string copy_text(LPOLESTR text) {
    return text ? std::u16string(text) : std::u16string();
}

// Asked of an error object to find out whether the platform made it (and so carries a cause).
constexpr IID IID_platform_error_info = make_guid("{5D1C0A43-7E2B-4C59-9A61-2F0B83D46E17}");

class error_info final : public ICreateErrorInfo, public IErrorInfo {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        // The private IID returns the object itself, and platform_object casts it back. IUnknown
        // maps to the ICreateErrorInfo base, so both IUnknown requests return one pointer.
        if (iid == IID_platform_error_info)
            *object = this;
        else if (iid == IID_IUnknown || iid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo*>(this);
        else if (iid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Each successful query adds a reference that the caller must release.
        AddRef();
        return S_OK;
    }
    // The count is atomic so threads can share the object; it starts at 1, the creator's
    // reference.
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The decremented value is used directly rather than read again, so exactly one caller
        // sees zero and deletes.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT SetGUID(REFIID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override {
        source_ = copy_text(source);
        return S_OK;
    }
    HRESULT SetDescription(LPOLESTR description) override {
        description_ = copy_text(description);
        return S_OK;
    }
    HRESULT SetHelpFile(LPOLESTR help_file) override {
        help_file_ = copy_text(help_file);
        return S_OK;
    }
    HRESULT SetHelpContext(DWORD help_context) override {
        help_context_ = help_context;
        return S_OK;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (!guid)
            return E_POINTER;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return hand_out(source_, source); }
    HRESULT GetDescription(BSTR* description) override {
        return hand_out(description_, description);
    }
    HRESULT GetHelpFile(BSTR* help_file) override { return hand_out(help_file_, help_file); }
    HRESULT GetHelpContext(DWORD* help_context) override {
        if (!help_context)
            return E_POINTER;
        *help_context = help_context_;
        return S_OK;
    }

    void set_cause(std::string_view cause) { cause_ = cause; }
    const std::string& cause() const { return cause_; }

private:
    // Each call allocates a new BSTR that the caller frees. Even empty text yields a non-null
    // BSTR, so null means memory ran out.
    static HRESULT hand_out(const std::u16string& text, BSTR* out) {
        if (!out)
            return E_POINTER;
        *out = SysAllocStringLen(text.data(), static_cast<ULONG>(text.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    std::atomic<ULONG> references_{1};
    GUID guid_ = GUID_NULL;
    std::u16string source_, description_, help_file_;
    DWORD help_context_ = 0;
    std::string cause_;
};

// The platform's own error object behind an interface pointer, or null (with a reference the
// caller releases).
error_info* platform_object(IUnknown* object) {
    void* found = nullptr;
    // Objects made elsewhere do not answer the private IID and are rejected.
    if (!object || FAILED(object->QueryInterface(IID_platform_error_info, &found)))
        return nullptr;
    return static_cast<error_info*>(found);
}

// Releases the thread's error information when the thread ends.
struct thread_error_slot {
    IErrorInfo* info = nullptr;
    ~thread_error_slot() {
        if (info)
            info->Release();
    }
};

// Each thread sees only its own error, and the slot's destructor releases it when the thread ends.
thread_local thread_error_slot current_error;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (!info)
        return E_POINTER;
    *info = new (std::nothrow) error_info;
    return *info ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
    // The new object gains its reference before the old one is released, so setting the same
    // object again cannot free it in between.
    if (info)
        info->AddRef();
    if (current_error.info)
        current_error.info->Release();
    current_error.info = info;
    return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** info) {
    if (!info)
        return E_POINTER;
    *info = current_error.info;
    // Ownership moves to the caller, so a second call returns S_FALSE.
    current_error.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

HRESULT SetErrorInfoCause(ICreateErrorInfo* info, std::string_view cause) {
    error_info* object = platform_object(info);
    if (!object)
        return E_INVALIDARG;
    object->set_cause(cause);
    // Drops the reference that the query inside platform_object added.
    object->Release();
    return S_OK;
}

std::string GetErrorInfoCause(IErrorInfo* info) {
    error_info* object = platform_object(info);
    if (!object)
        return {};
    // The cause is copied before Release, which may destroy the object.
    std::string cause = object->cause();
    object->Release();
    return cause;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* prog_id) {
    if (!prog_id)
        return E_POINTER;
    *prog_id = nullptr;
    const auto value =
        registry::get_value(HKEY_CLASSES_ROOT, "CLSID\\" + guid_format(clsid) + "\\ProgID");
    if (!value)
        return REGDB_E_CLASSNOTREG;
    const std::u16string wide = utf8_to_utf16(*value);
    // The size includes the terminator, and the caller frees the text with the task allocator.
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!text)
        return E_OUTOFMEMORY;
    std::memcpy(text, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *prog_id = text;
    return S_OK;
}
