#include "tools/quaspect/component_session.h"

#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/error_info.h"
#include "tools/quaspect/registration.h"

#include <cstdio>

component_session::component_session() {
    CoInitialize(nullptr);
    const HRESULT hr = CoCreateInstance(CLSID_QUASPECT_image_support, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IUnknown, reinterpret_cast<void**>(&object_));
    if (FAILED(hr))
        report_failure("creating the image-support component", hr);
}

component_session::~component_session() {
    if (object_)
        object_->Release();
    CoFreeUnusedLibraries();
    CoUninitialize();
}

int component_session::report_failure(const std::string& what, HRESULT hr) {
    std::string details;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK) {
        // The cause in the library's own words says more than the fixed description.
        const std::string cause = GetErrorInfoCause(info);
        bstr_holder description;
        info->GetDescription(description.out());
        details = ": " + (cause.empty() ? description.utf8() : cause);
        info->Release();
    }
    std::fprintf(stderr, "quaspect: %s failed%s (%s)\n", what.c_str(), details.c_str(),
                 tool__result_text(hr).c_str());
    return 1;
}
